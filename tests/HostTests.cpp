// The test host's own behaviour where the other tests take it on trust: it loads only a module
// whose entry call succeeds, and its state stream gives what a plug-in reading or writing it is
// owed. The module here is a fake (support/FakeModule.cpp) that only answers and notes its calls.

#include "host/MemoryStream.h"
#include "host/Vst3Host.h"
#include "support/FakeModule.h"

#include <gtest/gtest.h>

#if ! defined(_WIN32)
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <string>

namespace
{

/** Whether the fake module is loaded in this process: a test's own look, past the host. */
bool fakeModuleIsLoaded()
{
#if defined(_WIN32)
    std::string path (GLAZEWHEEL_FAKE_MODULE);
    std::replace (path.begin(), path.end(), '/', '\\');
    return GetModuleHandleA (path.c_str()) != nullptr;
#else
    auto* handle = dlopen (GLAZEWHEEL_FAKE_MODULE, RTLD_NOW | RTLD_NOLOAD);

    if (handle != nullptr)
        dlclose (handle);

    return handle != nullptr;
#endif
}

/*  As a host treats a module: one whose entry call fails is not initialised, so it is unloaded at
    once and its exit call is never made; one whose entry call succeeds stays loaded, and is given
    its exit call before it is unloaded. The second case shows that the test sees both. */
TEST (ModuleLoading, AModuleWhoseEntryCallFailsIsNeitherLoadedNorExited)
{
    for (const bool entrySucceeds : { false, true })
    {
        SCOPED_TRACE (entrySucceeds ? "the entry call succeeds" : "the entry call fails");
        fakemodule::set (fakemodule::entryAnswer, entrySucceeds ? "true" : "false");
        fakemodule::set (fakemodule::calls, "");

        {
            host::Module module (GLAZEWHEEL_FAKE_MODULE);
            EXPECT_EQ (module.isLoaded(), entrySucceeds) << module.error();
            EXPECT_EQ (fakeModuleIsLoaded(), entrySucceeds);
            EXPECT_EQ (fakemodule::get (fakemodule::calls), "e");

            if (! entrySucceeds)
            {
                EXPECT_NE (module.error().find (host::Module::entryName), std::string::npos) << module.error();
                EXPECT_EQ (module.createFactory().get(), nullptr); // no call into an unloaded module
            }
        }

        EXPECT_EQ (fakemodule::get (fakemodule::calls), entrySucceeds ? "ex" : "e");
        EXPECT_FALSE (fakeModuleIsLoaded());
    }
}

//==============================================================================
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::uint8;

/** Reads up to count bytes at the stream's position: what the read gave, and what it said it gave. */
std::pair<std::vector<uint8>, int32> readFrom (host::MemoryStream& stream, int32 count)
{
    std::vector<uint8> buffer ((size_t) std::max (count, 1), 0xee);
    int32 numRead = -1;
    EXPECT_EQ (stream.read (buffer.data(), count, &numRead), Steinberg::kResultOk);
    buffer.resize ((size_t) std::clamp (numRead, 0, std::max (count, 0)));
    return { buffer, numRead };
}

TEST (MemoryStream, ReadsGiveWhatIsThereAndWritesGrowTheStream)
{
    host::MemoryStream stream ({ 1, 2, 3, 4, 5 });
    EXPECT_EQ (readFrom (stream, 2), std::make_pair (std::vector<uint8> { 1, 2 }, 2));
    EXPECT_EQ (readFrom (stream, 10), std::make_pair (std::vector<uint8> { 3, 4, 5 }, 3)) << "only the bytes there are";
    EXPECT_EQ (readFrom (stream, 10), std::make_pair (std::vector<uint8> {}, 0)) << "none at the end";
    EXPECT_EQ (readFrom (stream, -1), std::make_pair (std::vector<uint8> {}, 0)) << "none for a negative count";

    uint8 more[] { 6, 7 };
    int32 numWritten = -1;
    EXPECT_EQ (stream.write (more, 2, &numWritten), Steinberg::kResultOk);
    EXPECT_EQ (numWritten, 2);
    EXPECT_EQ (stream.write (more, -1, &numWritten), Steinberg::kInvalidArgument);
    EXPECT_EQ (stream.bytes, (std::vector<uint8> { 1, 2, 3, 4, 5, 6, 7 }));

    // Over the middle, then past the end: the stream grows by what goes beyond it.
    stream.position = 5;
    uint8 over[] { 8, 9, 10 };
    EXPECT_EQ (stream.write (over, 3, nullptr), Steinberg::kResultOk);
    EXPECT_EQ (stream.bytes, (std::vector<uint8> { 1, 2, 3, 4, 5, 8, 9, 10 }));
}

TEST (MemoryStream, SeeksAsInAFile)
{
    struct Case
    {
        int64 from, offset;
        int32 mode;
        Steinberg::tresult result;
        int64 position;
    };

    // Four bytes; a refused seek leaves the position where it was.
    const Case cases[] {
        { 0, 3, Steinberg::IBStream::kIBSeekSet, Steinberg::kResultOk, 3 },
        { 2, 1, Steinberg::IBStream::kIBSeekCur, Steinberg::kResultOk, 3 },
        { 2, -2, Steinberg::IBStream::kIBSeekCur, Steinberg::kResultOk, 0 },
        { 0, -1, Steinberg::IBStream::kIBSeekEnd, Steinberg::kResultOk, 3 },
        { 0, 0, Steinberg::IBStream::kIBSeekEnd, Steinberg::kResultOk, 4 },
        { 1, -1, Steinberg::IBStream::kIBSeekSet, Steinberg::kInvalidArgument, 1 },
        { 1, -2, Steinberg::IBStream::kIBSeekCur, Steinberg::kInvalidArgument, 1 },
        { 1, -5, Steinberg::IBStream::kIBSeekEnd, Steinberg::kInvalidArgument, 1 },
        { 0, 6, Steinberg::IBStream::kIBSeekSet, Steinberg::kResultOk, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.from << " by " << c.offset << " in mode " << c.mode);
        host::MemoryStream stream ({ 1, 2, 3, 4 });
        stream.position = (size_t) c.from;
        int64 result = -1, told = -1;
        EXPECT_EQ (stream.seek (c.offset, c.mode, &result), c.result);
        EXPECT_EQ (stream.tell (&told), Steinberg::kResultOk);
        EXPECT_EQ (told, c.position);

        if (c.result == Steinberg::kResultOk)
        {
            EXPECT_EQ (result, c.position);
        }
    }

    // Past the end nothing is read, and a write there fills the gap with zeros.
    host::MemoryStream stream ({ 1, 2 });
    stream.seek (4, Steinberg::IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ (readFrom (stream, 1), std::make_pair (std::vector<uint8> {}, 0));
    uint8 last = 9;
    EXPECT_EQ (stream.write (&last, 1, nullptr), Steinberg::kResultOk);
    EXPECT_EQ (stream.bytes, (std::vector<uint8> { 1, 2, 0, 0, 9 }));
}

TEST (MemoryStream, AnswersForItsInterfaceAndNoOther)
{
    host::MemoryStream stream;
    void* obj = nullptr;
    EXPECT_EQ (stream.queryInterface (Steinberg::IBStream::iid, &obj), Steinberg::kResultOk);
    EXPECT_EQ (obj, static_cast<Steinberg::IBStream*> (&stream));
    EXPECT_EQ (stream.queryInterface (Steinberg::FUnknown::iid, &obj), Steinberg::kResultOk);
    EXPECT_EQ (obj, static_cast<Steinberg::FUnknown*> (&stream));
    EXPECT_EQ (stream.queryInterface (Steinberg::ISizeableStream::iid, &obj), Steinberg::kNoInterface);
    EXPECT_EQ (obj, nullptr);
    EXPECT_EQ (stream.refCount, 3u) << "each interface handed out holds a reference";
}

} // namespace
