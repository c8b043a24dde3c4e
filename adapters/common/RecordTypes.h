#pragma once

// Record types between the adapter interface and the SDK file types of the pool adapters
// (hikvision, gtnet): the type a query asks for, and the type of a file found.

// 0 → 255 (all), 1 → 3, 2 → 1, 3 → 0, 4 → 6, any other → 255.
int RecordTypeToSdk(int recordType);
// 0 → 0, 1 → 2, 3 → 1, 6 → 3, any other → 255.
int SdkFileTypeToRecord(int fileType);
