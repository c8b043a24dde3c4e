#pragma once

// Protocol code of a decoder tour source (device configuration command 49) that names the decoder
// maker's own device protocol: an adapter gives it for a source its decoder holds with that
// protocol and takes it back as the same, and the client gives it to a source made from one of
// its devices.
enum { kDecoderSourceOwnProtocol = 2 };
