#pragma once

// Registers the e-map pictures (":/images/...") of the static application library; safe to call
// more than once.
void InitEMapResources();
