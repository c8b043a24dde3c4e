// A simulated decoder's channel-source records (SDK configuration 79): one 2296-byte record per
// output channel with up to 8 sources, seeded from a text file and described for the control port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

constexpr int kDecoderTourConfig = 79;
constexpr int kDecoderOutputs = 32;
constexpr size_t kDecoderTourBytes = 2296;

// Reads a seed file into the 32 records. Lines ("#" or ";" start a comment):
//   output CH ENABLE LINKMODE SELECTED COUNT
//   entry CH K ENABLE ADDRESS PORT CHANNEL PROTOCOL USER PASSWORD NAME...
// CH 0..31, K 0..7, CHANNEL the source's channel from 0, PROTOCOL the SDK's code, NAME the rest of
// the line. False with a reason naming the line when the file cannot be read or a line is wrong.
bool loadDecoderTours(const std::string& path, std::vector<uint8_t>& records, std::string& error);

// One output of the records as "enable=E mode=M stay=T selected=S count=N" followed by one
// " K:ENABLE:ADDRESS:PORT:CHANNEL:PROTOCOL:STREAM:NAME" per source below the count (spaces of the
// name as "_"); empty when the output is out of range or the records are short.
std::string describeDecoderTour(const std::vector<uint8_t>& records, int output);
// The user names and passwords of the sources of one output: "count=N" followed by one
// " K:USER:PASSWORD" per source below the count (bytes other than plain signs, ':' and '%' as %XX);
// empty when the output is out of range or the records are short.
std::string describeDecoderLogins(const std::vector<uint8_t>& records, int output);

} // namespace devsim
