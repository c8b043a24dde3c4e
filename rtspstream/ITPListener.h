#pragma once

// Receiver of the TCP client's notifications. Every call carries the user value
// given to the client at construction.
class ITPListener {
public:
    // Bytes were received; the buffer is only valid during the call.
    virtual int onData(int userValue, int sock, const unsigned char* data, int length) = 0;
    // The peer closed the connection or receiving failed.
    virtual int onClose(int userValue, int sock) = 0;
    // A queued row was sent: bytesSent is 0 when the whole row has gone, otherwise the
    // part just sent. For a partial send the answer 0 keeps the rest queued and 1 drops
    // the whole queue.
    virtual int onSendDone(int userValue, int tag, int sendId, int bytesSent) = 0;
    // The send-queue length moved by more than the report threshold.
    virtual int onQueueLength(int userValue, int, int, int queueLength) = 0;

protected:
    ~ITPListener() = default;
};
