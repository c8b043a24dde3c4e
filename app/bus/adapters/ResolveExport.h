#pragma once

#include <QString>

#include <type_traits>
#include <utility>

// The address of an export of a loaded library, looked up by its name; null when the module is
// null or has no such export.
void* ResolveExport(void* module, const QString& name);

// Whether an adapter export's integer result tells a failure: a handle of 0 (or below), a refused
// record search (below 0), a network setting not taken (neither 0 nor 1).
bool ExportResultFailed(const char* name, int result);
// Writes a failed adapter call's name and integer result to the debug output; a success leaves no line.
void TraceExportResult(const char* name, int result);

// Calls an export by name: looked up anew at every call, nothing cached. A null module or a
// missing export gives the failure value of the result type (0, false, 0.0, or nothing).
template <typename Func, bool TraceIntResult, typename... Args>
auto CallExport(void* module, const char* name, Args&&... args) {
    using Result = decltype(std::declval<Func>()(std::forward<Args>(args)...));
    auto func = reinterpret_cast<Func>(ResolveExport(module, QString::fromLatin1(name)));
    if constexpr (std::is_void_v<Result>) {
        if (func)
            func(std::forward<Args>(args)...);
    } else {
        if (!func)
            return Result{};
        const Result result = func(std::forward<Args>(args)...);
        if constexpr (TraceIntResult && std::is_same_v<Result, int>)
            TraceExportResult(name, result);
        return result;
    }
}
