// Sanitizer reports of the programs a test starts. A child that shares the test's standard error
// prints its reports into the test's log, where CTest's check of the sanitizer builds fails the test
// on them (cmake/VelmoHelpers.cmake); a test that collects a child's output itself hands it here.
#ifndef VELMO_COMMON_SANITIZERREPORT_H
#define VELMO_COMMON_SANITIZERREPORT_H

#include <cstdio>
#include <string>

namespace velmotest {

// The lines the address, leak, undefined-behaviour and thread sanitizers start a report with (the
// same lines as VELMO_SANITIZER_REPORTS in cmake/VelmoHelpers.cmake).
inline bool HasSanitizerReport(const std::string& output) {
    for (const char* marker :
         {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
        if (output.find(marker) != std::string::npos)
            return true;
    }
    return false;
}

// When a child's output holds a sanitizer report, writes all of it to standard error under a heading
// naming the child and returns true; the caller fails its test then.
inline bool ShowSanitizerReport(const std::string& child, const std::string& output) {
    if (!HasSanitizerReport(output))
        return false;
    std::fprintf(stderr, "---- %s reported a fault:\n%s\n---- end of %s\n", child.c_str(), output.c_str(),
                 child.c_str());
    std::fflush(stderr);
    return true;
}

} // namespace velmotest

#endif
