#include "main/atomic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "fixtures/files.h"
#include "fixtures/system.h"
#include "lib/dsrom.h"
#include "lib/writers.h"
#include "main/platform.h"

namespace corvane {
namespace {

using fixtures::ScratchDir;
using fixtures::readFile;
using fixtures::writeFile;
namespace fs = std::filesystem;

TEST(BufferedSink, FirstErrorSticks) {
  for (int failAt : {1, 2, 3}) {
    SCOPED_TRACE(failAt);
    recordingWriter w(failAt, 10);
    bufferedSink sink(w);
    const Bytes big = placeholderBytes(1, bufferedSink::kSize + 5);
    Error first;
    for (int i = 0; i < 4 && !first; ++i) first = sink.write(big).error;
    ASSERT_TRUE(first);
    EXPECT_EQ(first.message(), "write failed on purpose");
    // Every later write and the flush report the same error, and nothing
    // more reaches the writer.
    const int writesSoFar = w.writes();
    EXPECT_EQ(sink.write(big).error.message(), "write failed on purpose");
    EXPECT_EQ(sink.flush().message(), "write failed on purpose");
    EXPECT_EQ(w.writes(), writesSoFar);
  }
}

TEST(BufferedSink, SmallWritesAreGathered) {
  recordingWriter w;
  bufferedSink sink(w);
  const Bytes small = placeholderBytes(1, 1000);
  for (int i = 0; i < 3000; ++i) ASSERT_FALSE(sink.write(small).error);
  ASSERT_FALSE(sink.flush());
  EXPECT_EQ(w.bytes.size(), 3000u * 1000u);
  EXPECT_LE(w.writes(), 3);  // 3,000,000 bytes through a 1 MiB buffer
}

// Writes of at least kPassThrough bytes reach the writer as the very view
// given (no copy), after whatever the buffer held; smaller ones are gathered.
TEST(BufferedSink, LargeWritesPassStraightThrough) {
  // Keeps the bytes and, for each write, where its data lay.
  struct viewWriter final : Writer {
    WriteResult write(ByteView data) override {
      views.push_back(data);
      bytes.insert(bytes.end(), data.begin(), data.end());
      return {static_cast<int64_t>(data.size()), Error()};
    }
    std::vector<ByteView> views;
    Bytes bytes;
  };
  constexpr size_t kLarge = bufferedSink::kPassThrough;
  struct Case {
    const char* name;
    std::vector<size_t> writes;
    std::vector<size_t> wantWrites;
    std::vector<bool> wantPassed;  // which writes of the writer are the producer's own views
  };
  const Case kCases[] = {
      {"large between small ones", {10, kLarge, 20}, {10, kLarge, 20}, {false, true, false}},
      {"large into an empty buffer", {kLarge, kLarge + 1}, {kLarge, kLarge + 1}, {true, true}},
      {"one byte short is gathered", {10, kLarge - 1, 20}, {kLarge + 29}, {false}},
      {"small ones fill the buffer first", std::vector<size_t>(17, kLarge - 1),
       {bufferedSink::kSize, 17 * (kLarge - 1) - bufferedSink::kSize}, {false, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> inputs;
    Bytes want;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      inputs.push_back(placeholderBytes(i + 1, c.writes[i]));
      want.insert(want.end(), inputs.back().begin(), inputs.back().end());
    }
    viewWriter w;
    bufferedSink sink(w);
    for (const Bytes& in : inputs) {
      WriteResult r = sink.write(in);
      ASSERT_FALSE(r.error);
      EXPECT_EQ(r.count, static_cast<int64_t>(in.size()));
    }
    ASSERT_FALSE(sink.flush());
    EXPECT_EQ(w.bytes, want);
    ASSERT_EQ(w.views.size(), c.wantWrites.size());
    for (size_t i = 0; i < w.views.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(w.views[i].size(), c.wantWrites[i]);
      const bool passed = std::any_of(inputs.begin(), inputs.end(),
                                      [&](const Bytes& in) { return in.data() == w.views[i].data(); });
      EXPECT_EQ(passed, c.wantPassed[i]);
    }
  }
}

struct AtomicFixture {
  ScratchDir dir{"atomic"};
  std::string target = pathText(dir / "Corvane.cia");
  std::string part = target + ".part";
};

TEST(WriteAtomically, WritesAndRenames) {
  AtomicFixture f;
  const Bytes content = placeholderBytes(1, 3 * bufferedSink::kSize + 17);
  writeFile(f.part, Bytes{1, 2, 3});  // left by an interrupted earlier run
  writeFile(f.target, Bytes{9});      // the output of an earlier run
  Error err = writeAtomically(f.target, [&](Writer& w) {
    for (size_t off = 0; off < content.size(); off += 4099) {
      size_t n = std::min<size_t>(4099, content.size() - off);
      if (Error e = w.write(ByteView(content).subspan(off, n)).error) return e;
    }
    return Error();
  });
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(readFile(f.target), content);
  EXPECT_FALSE(fs::exists(f.part));
}

TEST(WriteAtomically, ProducerErrorLeavesTargetAndNoPart) {
  AtomicFixture f;
  writeFile(f.target, Bytes{4, 5, 6});
  Error err = writeAtomically(f.target, [&](Writer& w) {
    (void)w.write(placeholderBytes(1, 2 * bufferedSink::kSize));
    return Error("template 3DSX does not end with its SMDH");
  });
  EXPECT_EQ(err.message(), "template 3DSX does not end with its SMDH");
  EXPECT_EQ(readFile(f.target), (Bytes{4, 5, 6}));
  EXPECT_FALSE(fs::exists(f.part));
}

TEST(WriteAtomically, OldTargetStaysUntilTheNewFileIsComplete) {
  AtomicFixture f;
  writeFile(f.target, Bytes{4, 5, 6});
  Error err = writeAtomically(f.target, [&](Writer& w) {
    Error e = w.write(placeholderBytes(1, 2 * bufferedSink::kSize)).error;
    // Midway, the earlier file is still whole under its name.
    EXPECT_EQ(readFile(f.target), (Bytes{4, 5, 6}));
    EXPECT_TRUE(fs::exists(f.part));
    return e;
  });
  ASSERT_FALSE(err);
  EXPECT_EQ(readFile(f.target).size(), 2 * bufferedSink::kSize);
}

TEST(WriteAtomically, EmptyFolderAtTargetIsReplaced) {
  AtomicFixture f;
  fs::create_directory(utf8Path(f.target));
  ASSERT_FALSE(writeAtomically(f.target, [](Writer& w) { return w.write(Bytes{7}).error; }));
  EXPECT_EQ(readFile(f.target), (Bytes{7}));
}

// A rename that fails for good takes the complete temporary file with it:
// nothing of the run is left beside what stood there before.
TEST(WriteAtomically, FolderWithContentAtTargetLeavesNoPart) {
  AtomicFixture f;
  fs::create_directory(utf8Path(f.target));
  writeFile(utf8Path(f.target) / "keep.txt", Bytes{1});
  Error err = writeAtomically(f.target, [](Writer& w) { return w.write(Bytes{7, 8}).error; });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().rfind("rename " + f.part + " " + f.target + ": ", 0), 0u) << err.message();
  EXPECT_EQ(readFile(utf8Path(f.target) / "keep.txt"), (Bytes{1}));
  EXPECT_FALSE(fs::exists(utf8Path(f.part)));
}

// A ROM pack can carry a Corvane.cia.part that links to a file of the
// player's (~/.bashrc, say), or a Corvane.cia that does. The output is made
// as a file of its own under each name; nothing is written through a link.
TEST(WriteAtomically, PlantedLinksAreReplacedNotFollowed) {
  AtomicFixture f;
  const fs::path outside = f.dir / "outside";
  fs::create_directory(outside);
  const fs::path bashrc = outside / ".bashrc";
  const fs::path missing = outside / "missing";
  const Bytes old = {'o', 'l', 'd'};
  struct Case {
    const char* name;
    std::string at;
    fs::path to;
  };
  const Case kCases[] = {
      {"temporary name, to a file", f.part, bashrc},
      {"temporary name, to a missing file", f.part, missing},
      {"temporary name, to a folder", f.part, outside},
      {"final name, to a file", f.target, bashrc},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    writeFile(bashrc, old);
    std::error_code ec;
    fs::remove(utf8Path(f.target), ec);
    if (!fixtures::makeLink(pathText(c.to), c.at)) GTEST_SKIP() << "the system makes no links here";

    Error err = writeAtomically(f.target, [](Writer& w) { return w.write(Bytes{7, 8, 9}).error; });
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(readFile(bashrc), old);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::is_symlink(utf8Path(f.target)));
    EXPECT_EQ(readFile(f.target), (Bytes{7, 8, 9}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(utf8Path(f.part))));
  }
}

// A second run into the same folder while the first writes: it stops at
// once, before its producer, and leaves the first run's file alone, which
// then takes its name whole. (On Windows the second run first waits, as for
// a virus scanner, since the first may be about to finish.)
TEST(WriteAtomically, SecondWriterWhileTheFirstWrites) {
  AtomicFixture f;
  writeFile(f.target, Bytes{4, 5, 6});
  const Bytes first = placeholderBytes(1, 2 * bufferedSink::kSize + 3);
  Error second;
  bool secondProduced = false;
  Error err = writeAtomically(f.target, [&](Writer& w) {
    if (Error e = w.write(ByteView(first).first(bufferedSink::kSize + 1)).error) return e;
    second = writeAtomically(f.target, [&](Writer& w2) {
      secondProduced = true;
      return w2.write(Bytes{7}).error;
    });
    EXPECT_EQ(readFile(f.target), (Bytes{4, 5, 6}));
    return w.write(ByteView(first).subspan(bufferedSink::kSize + 1)).error;
  });
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(second.message(), anotherRunWriting(f.part).message());
  EXPECT_FALSE(secondProduced);
  EXPECT_EQ(readFile(f.target), first);
  EXPECT_FALSE(fs::exists(f.part));
}

#ifndef _WIN32
// Only a program other than the builder can put another file under the
// temporary name while a run holds it (Windows lets no program do it). The
// run then renames nothing and leaves that file as it is.
TEST(WriteAtomically, TemporaryNameTakenBeforeTheRename) {
  AtomicFixture f;
  writeFile(f.target, Bytes{4, 5, 6});
  Error err = writeAtomically(f.target, [&](Writer& w) {
    fs::remove(f.part);
    writeFile(f.part, Bytes{1, 1});
    return w.write(Bytes{7, 8}).error;
  });
  EXPECT_EQ(err.message(), anotherRunWriting(f.part).message());
  EXPECT_EQ(readFile(f.target), (Bytes{4, 5, 6}));
  EXPECT_EQ(readFile(f.part), (Bytes{1, 1}));
}

// A run stopped from outside while it writes: Ctrl-C (SIGINT), a closed
// terminal (SIGHUP), SIGTERM. In a child process that writes over an
// earlier file and pauses at a chosen moment until it is stopped; its
// .part must be gone, the earlier file whole, and the child ended by the
// very signal, as a shell expects.
TEST(WriteAtomically, StoppedWhileWriting) {
  struct Moment {
    const char* name;
    size_t bytes;  // written before the pause
  };
  const Moment kMoments[] = {
      {"before the first byte", 0},
      {"with bytes in the buffer only", 100},
      {"with bytes on the disk", 3 * bufferedSink::kSize + 5},
  };
  struct Case {
    const char* name;
    int ignored;  // ignored from the start, and sent first; 0 for none
    int signal;
  };
  const Case kCases[] = {
      {"SIGINT", 0, SIGINT},
      {"SIGTERM", 0, SIGTERM},
      {"SIGHUP", 0, SIGHUP},
      // nohup: the ignored signal changes nothing, the next one stops the run
      {"SIGHUP ignored, then SIGTERM", SIGHUP, SIGTERM},
  };
  for (const Case& c : kCases) {
    for (const Moment& m : kMoments) {
      SCOPED_TRACE(std::string(c.name) + ", " + m.name);
      AtomicFixture f;
      writeFile(f.target, Bytes{4, 5, 6});
      int ready[2], never[2];
      ASSERT_EQ(pipe(ready), 0);
      ASSERT_EQ(pipe(never), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (c.ignored != 0) signal(c.ignored, SIG_IGN);
        removeOutputWhenStopped();
        (void)writeAtomically(f.target, [&](Writer& w) {
          (void)w.write(placeholderBytes(1, m.bytes));
          (void)!::write(ready[1], "r", 1);
          char byte;
          (void)!::read(never[0], &byte, 1);  // nobody writes: waits for the signal
          return Error("not stopped");
        });
        _exit(0);
      }
      close(ready[1]);
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ASSERT_TRUE(fs::exists(f.part));
      if (c.ignored != 0) kill(child, c.ignored);
      kill(child, c.signal);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      close(ready[0]);
      close(never[0]);
      close(never[1]);
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), c.signal);
      EXPECT_FALSE(fs::exists(fs::symlink_status(utf8Path(f.part))));
      EXPECT_EQ(readFile(f.target), (Bytes{4, 5, 6}));
    }
  }
}
#endif

// A folder where the temporary file goes is not the system's to remove: it
// is named, and nothing is written.
TEST(WriteAtomically, FolderAtTheTemporaryName) {
  AtomicFixture f;
  fs::create_directory(utf8Path(f.part));
  writeFile(f.target, Bytes{4, 5, 6});
  bool called = false;
  Error err = writeAtomically(f.target, [&](Writer&) {
    called = true;
    return Error();
  });
  EXPECT_EQ(err.message(), f.part + " is a folder, not a file");
  EXPECT_FALSE(called);
  EXPECT_TRUE(fs::is_directory(utf8Path(f.part)));
  EXPECT_EQ(readFile(f.target), (Bytes{4, 5, 6}));
}

TEST(WriteAtomically, UnopenableTemporaryFile) {
  AtomicFixture f;
  const std::string target = pathText(f.dir / "missing folder" / "Corvane.cia");
  bool called = false;
  Error err = writeAtomically(target, [&](Writer&) {
    called = true;
    return Error();
  });
  EXPECT_TRUE(err);
  EXPECT_FALSE(called);
}

TEST(WriteAtomically, NamesWithAccents) {
  ScratchDir dir("atomic Zoé");
  const std::string target = pathText(dir / "Pokémon" ) + "/Corvane.cia";
  ASSERT_FALSE(makeFolders(pathText(dir / "Pokémon")));
  ASSERT_FALSE(writeAtomically(target, [](Writer& w) { return w.write(Bytes{1, 2}).error; }));
  EXPECT_EQ(readFile(utf8Path(target)), (Bytes{1, 2}));
}

// The output folder may be anything from a drive's root (a ROM kept at the
// top of an SD card) to a chain of folders that do not exist yet.
TEST(MakeFolders, CreatesWhatIsMissingAndAcceptsWhatIsThere) {
  ScratchDir dir("folders Zoé");
#ifdef _WIN32
  const std::string root = pathText(fs::current_path().root_path());
#else
  const std::string root = "/";
#endif
  const std::string deep = pathText(dir / "new é" / "deeper" / "deepest");
  const std::string there = pathText(dir.path());
  for (const std::string& path : {root, root + ".", there, there + "/", deep, deep}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(makeFolders(path));
    EXPECT_TRUE(fs::is_directory(utf8Path(path)));
  }
  writeFile(dir / "a file", Bytes{1});
  for (const fs::path& path : {dir / "a file", dir / "a file" / "below"}) {
    SCOPED_TRACE(pathText(path));
    Error err = makeFolders(pathText(path));
    ASSERT_TRUE(err);
    EXPECT_NE(err.message().find("a file"), std::string::npos) << err.message();
  }
}

// The system reads a path only up to a NUL; every file operation must
// refuse such a path rather than act on the file named by what precedes it.
TEST(Platform, PathWithNulNamesNoFile) {
  ScratchDir dir("platform NUL");
  const std::string file = pathText(dir / "file");
  writeFile(dir / "file", Bytes{1, 2, 3});
  const std::string nul(1, '\0');
  Result<fileInfo> missing = fileStatus(pathText(dir / "missing"));
  ASSERT_FALSE(missing);

  Result<fileInfo> size = fileStatus(file + nul + "x");
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().message(), missing.error().message());
  EXPECT_FALSE(InputFile::open(file + nul + "x"));
  {
    // Cut at the NUL, the new name would replace "file".
    Result<std::unique_ptr<OutputFile>> written = OutputFile::create(pathText(dir / "written"));
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_TRUE((*written)->renameTo(file + nul + "x"));
  }
  EXPECT_EQ(readFile(dir / "file"), (Bytes{1, 2, 3}));
  EXPECT_FALSE(fs::exists(dir / "written"));

  EXPECT_FALSE(OutputFile::create(pathText(dir / "new") + nul + "x"));
  EXPECT_TRUE(makeFolders(pathText(dir / "folder") + nul + "x"));
  fs::create_directory(dir / "empty");
  EXPECT_TRUE(removeEmptyFolder(pathText(dir / "empty") + nul + "x"));
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_FALSE(fs::exists(dir / "folder"));
  EXPECT_TRUE(fs::is_directory(dir / "empty"));
}

// Everything the producer writes stays in the 1 MiB buffer, so the disk
// fills up only at the final flush.
TEST(WriteAtomically, FullDiskAtTheFlush) {
  ScratchDir dir("atomic full disk");
  const std::string disk = pathText(dir.path());
  if (!fixtures::mountSmallDisk(disk, 64 << 10)) GTEST_SKIP() << "cannot mount a small disk here";
  const std::string target = disk + "/Corvane.cia";
  Error err = writeAtomically(target, [](Writer& w) {
    for (int i = 0; i < 200; ++i) {
      if (Error e = w.write(placeholderBytes(1, 1000)).error) return e;
    }
    return Error();
  });
  EXPECT_NE(err.message().find("No space left on device"), std::string::npos) << err.message();
  EXPECT_FALSE(fs::exists(target + ".part"));
  EXPECT_FALSE(fs::exists(target));
  fixtures::unmountSmallDisk(disk);
}

}  // namespace
}  // namespace corvane
