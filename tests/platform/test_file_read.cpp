// The one rule by which files are read, whole or their first bytes: regular
// files only (a FIFO is refused without waiting for a writer), up to the
// size cap, each refusal one phrase.
#include "internal/FileRead.h"

#include "KeltaTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Whole fills size from the bytes it got, while Head takes it from the reader, so only a head's
// size can differ from its byte count.
struct Outcome {
  bool read = false;
  std::string why;
  Bytes bytes;
  std::uint64_t size = 0;
};

Outcome Whole(const std::string& path) {
  Outcome o;
  o.read = kelta::ReadFileBytes(path.c_str(), &o.bytes, &o.why);
  o.size = o.bytes.size();
  return o;
}

Outcome Head(const std::string& path, std::size_t count) {
  Outcome o;
  o.read = kelta::ReadFileHead(path.c_str(), count, &o.bytes, &o.size, &o.why);
  return o;
}

// Both readers face the same table and must give the same phrase for a given path, so a change to
// the wording or the rule in one of them alone fails here.
TEST(FileRead, WholeAndHeadRefuseEveryFileThatIsNotARegularOneAlike) {
  kelta_test::TempDir dir;
  fs::create_directory(dir.File("folder"));
  const std::string fifo = dir.File("fifo");
  ASSERT_TRUE(kelta_test::MakeFifo(fifo));
  // Sparse: one byte more than the cap costs no disk.
  const std::string huge = dir.Write("huge.obj", "");
  // The cap is 4294967295, so this length of 4294967296 is the smallest one that must be refused.
  fs::resize_file(huge, kelta::kMaxFileBytes + 1);
  struct Case {
    std::string path;
    std::string why;
  } cases[] = {
      {dir.File("absent.3ds"), "cannot open: No such file or directory"},
      {dir.File("folder"), "a directory, not a regular file"},
      {fifo, "a FIFO, not a regular file"},
      {"/dev/null", "a device, not a regular file"},
      {huge, "too large: 4294967296 bytes, more than the 4294967295 read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome whole, head;
    kelta_test::ReadWithoutWaiting(fifo, [&] { whole = Whole(c.path); });
    kelta_test::ReadWithoutWaiting(fifo, [&] { head = Head(c.path, 16); });
    for (const Outcome* o : {&whole, &head}) {
      EXPECT_FALSE(o->read);
      EXPECT_EQ(o->why, c.why);
      EXPECT_TRUE(o->bytes.empty());
    }
  }
  // Both outputs start out filled, so the checks show that a failed call replaces the old reason
  // and clears the old bytes. A null path must give the same phrase as an absent file.
  std::string why = "unchanged";
  Bytes bytes{1};
  EXPECT_FALSE(kelta::ReadFileBytes(nullptr, &bytes, &why));
  EXPECT_EQ(why, "cannot open: No such file or directory");
  EXPECT_TRUE(bytes.empty());
}

TEST(FileRead, ReadsTheWholeFileOrItsHeadWithItsSize) {
  kelta_test::TempDir dir;
  Bytes content(100000);
  // The i * 7 term alone repeats after 256 bytes; i / 251 breaks that. Byte 0 is 0, but byte 256
  // is 1792 + 1, which is 1 after the cast, so a block read from the wrong offset shows up.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>(i * 7 + i / 251);
  const std::string path = dir.Write("model.bin", content);
  const std::string empty = dir.Write("empty.bin", "");

  const Outcome whole = Whole(path);
  ASSERT_TRUE(whole.read) << whole.why;
  EXPECT_EQ(whole.bytes, content);
  EXPECT_TRUE(whole.why.empty());

  // The size must be that of the whole file, 100000, although only 6 bytes are returned.
  const Outcome head = Head(path, 6);
  ASSERT_TRUE(head.read);
  EXPECT_EQ(head.bytes, Bytes(content.begin(), content.begin() + 6));
  EXPECT_EQ(head.size, content.size());
  EXPECT_EQ(Head(path, 1 << 20).bytes, content);  // a head longer than the file is the file

  // An empty file is a successful read with no bytes, not a refusal.
  for (const Outcome& o : {Whole(empty), Head(empty, 16)}) {
    EXPECT_TRUE(o.read);
    EXPECT_TRUE(o.bytes.empty());
    EXPECT_EQ(o.size, 0u);
  }
}

}  // namespace
