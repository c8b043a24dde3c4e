#pragma once
// Data over a live peer link carried by a reliable stream: channel frames of at most 65528 bytes.
// Runs on the slot's thread.

// Reads one whole frame from the stream and hands it to the owner's callbacks.
// 1 a frame was delivered; 0 nothing to read; -1 the stream failed or sent a malformed frame.
int LinkData_ReadStreamFrame(int slotId, int streamId);
