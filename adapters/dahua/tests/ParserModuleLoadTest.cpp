// Loading libStreamReaderModule.so: by its full path in the SDK folder, never through the current
// directory, which stays as it was whether the load fails or succeeds.
#include "CAVIConver.h"
#include "CurrentDirectory.h"
#include "DynamicLibrary.h"
#include "ParserModule.h"
#include "ScratchSdkFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(ParserModule, LoadsByFullPathAndLeavesTheCurrentDirectory) {
    ScratchSdkFolder scratch;
    ASSERT_TRUE(scratch.Ready());
    // A library planted where a load through the current directory would look.
    const fs::path planted = fs::path(scratch.Bin()) / "SDK" / "LumeSDK";
    fs::create_directories(planted);
    fs::copy_file(STREAM_READER_LIBRARY, planted / "libStreamReaderModule.so");
    const std::string start = platform::GetCurrentDir();
    ASSERT_TRUE(platform::SetCurrentDir(scratch.Bin()));
    const std::string before = platform::GetCurrentDir();

    ParserModule::SetSdkFolder("");
    EXPECT_EQ(ParserModule::LibraryPath(), platform::LibraryFolder(reinterpret_cast<const void*>(&ParserModule::Load)) +
                                               "/LumeSDK/libStreamReaderModule.so")
        << "by default beside the library that holds the writer";

    ParserModule::SetSdkFolder(scratch.Sdk() + "/none");
    EXPECT_FALSE(ParserModule::Load());
    EXPECT_EQ(platform::GetCurrentDir(), before);
    {
        CAVIConver writer; // tries the load again
        EXPECT_EQ(writer.Open((scratch.Bin() + "/x.avi").c_str(), false), -2) << "no AVI file without the parser";
    }
    EXPECT_FALSE(fs::exists(scratch.Bin() + "/x.avi"));
    EXPECT_EQ(platform::GetCurrentDir(), before);

    ParserModule::SetSdkFolder(DAHUA_SDK_FOLDER);
    {
        CAVIConver writer;
        EXPECT_TRUE(ParserModule::Loaded());
        EXPECT_EQ(writer.Open((scratch.Bin() + "/y.avi").c_str(), true), 0);
    }
    EXPECT_EQ(platform::GetCurrentDir(), before);
    const ParserModule::Functions bound = ParserModule::Bound();
    ASSERT_NE(bound.create, nullptr);
    EXPECT_NE(bound.reset, nullptr);
    EXPECT_NE(bound.getNextKeyFrame, nullptr);
    EXPECT_NE(bound.getStreamType, nullptr);
    EXPECT_EQ(platform::LibraryFolder(reinterpret_cast<const void*>(bound.create)),
              fs::canonical(DAHUA_SDK_FOLDER "/LumeSDK").string())
        << "the installed library, not the planted one";
    EXPECT_EQ(bound.create, &STREAM_PARSER_Create) << "one copy serves the writer and the records' direct imports";
    // The three functions the writer binds but does not call work too.
    void* parser = bound.create(0, 0);
    EXPECT_EQ(bound.getStreamType(parser), STREAM_TYPE_UNKNOWN);
    EXPECT_EQ(bound.reset(parser), 0);
    EXPECT_EQ(bound.getNextKeyFrame(parser), nullptr);
    bound.destroy(parser);
    platform::SetCurrentDir(start);
}
