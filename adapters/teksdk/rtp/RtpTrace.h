#pragma once

// Diagnostic lines of the RTP path; they are written nowhere.
void RtpTrace(const char* format, ...);
