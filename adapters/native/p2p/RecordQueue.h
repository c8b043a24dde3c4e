#pragma once
// A bounded queue of records in one ring of bytes. Each record carries its data and three values;
// a record costs 28 bytes of bookkeeping plus its data room (length rounded down to 4, plus 4).
#include <cstdint>

struct RecordQueue;

struct QueueRecord {
    uint32_t room;
    uint32_t length;
    int32_t value1;
    int16_t value2;
    int16_t value3;
    const char* data;
};

// Null for a capacity of 51 bytes or less or without memory.
RecordQueue* RecordQueue_Create(int capacity);
// 0 stored; -1 fewer than cost + 28 bytes free; -2, -3, -4 no contiguous room for the record.
int RecordQueue_Push(RecordQueue* q, const void* data, int length, int value1, int value2, int value3);
// The oldest record; false when empty. The data stays valid until the record is popped. Every
// operation takes the queue's lock.
bool RecordQueue_Peek(RecordQueue* q, QueueRecord* out);
// 0 removed; -1 when the queue is empty.
int RecordQueue_Pop(RecordQueue* q);
// Bytes copied (at most length), 0 when empty.
int RecordQueue_PopInto(RecordQueue* q, void* buffer, int length, int* value1, int* value2, int* value3);
void RecordQueue_Clear(RecordQueue* q);
void RecordQueue_Free(RecordQueue* q);
int RecordQueue_Count(RecordQueue* q);
int RecordQueue_Used(RecordQueue* q);
int RecordQueue_RecordCost(int length);
