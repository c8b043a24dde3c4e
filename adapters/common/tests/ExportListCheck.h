#pragma once

// The export list of an adapter library, loaded the way the client loads one: every name of the
// adapter contract must resolve, and the library's own entry points must stay hidden.

#include <string>
#include <vector>

// What is wrong with the library at path: "cannot load: <why>", "missing: <name>" for each export of
// the contract that does not resolve, "visible: <name>" for each name of hidden that does. Empty
// when nothing is.
std::vector<std::string> ExportListFaults(const char* path,
                                          const std::vector<std::string>& hidden = {"CreateVendorAdapter"});
