// libtunlio.so opened at run time: symbols are looked up by name, nothing is linked at load time.
#pragma once

#include <string>

namespace consumer {

class TunlioLibrary {
public:
    // keepMapped leaves the code mapped after close (for leak checkers, which can no longer follow
    // what an unmapped library pointed to).
    explicit TunlioLibrary(const std::string& path, bool keepMapped = false);
    ~TunlioLibrary();
    TunlioLibrary(const TunlioLibrary&) = delete;
    TunlioLibrary& operator=(const TunlioLibrary&) = delete;

    bool isOpen() const { return mHandle != nullptr; }
    // The loader's text of the last failure.
    const std::string& error() const { return mError; }

    // The address of an exported symbol (a mangled name for C++), null when the library lacks it.
    void* find(const std::string& name);
    template <typename F> F function(const std::string& name) { return reinterpret_cast<F>(find(name)); }

    // Unloads the library; 0 on success. Nothing found through it may be used afterwards.
    int close();

private:
    void* mHandle = nullptr;
    std::string mError;
};

} // namespace consumer
