// Large arrays: every size gives usable memory of that size, the large
// ones start on a huge page and carry the advice for huge pages, and
// freeing gives the whole mapping back.
#include "internal/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// 2097152 bytes; the tests use it both as the alignment of large arrays and as a unit for sizes.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The flags of the mapping holding `address` in /proc/self/smaps ("" when
// none holds it), and whether one does.
bool Mapping(const void* address, std::string* flags) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t low = 0, high = 0;
    char dash = 0;
    std::istringstream range(line);
    // A mapping starts with a line such as "7f00-7f20 rw-p ...", two hex numbers joined by a dash.
    // The attribute lines below it, such as "Size: 4 kB", have their colon before the first space
    // and must not pass as a range.
    if (range >> std::hex >> low >> dash >> high && dash == '-' && line.find(' ') != std::string::npos &&
        line.find(':') > line.find(' ')) {
      // The high end is exclusive: an address equal to it belongs to a later mapping. A new range
      // line sets this afresh, so the flags found below belong to the matching mapping.
      inside = at >= low && at < high;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) {
      *flags = line;
      return true;
    }
  }
  return false;
}

// The kernel puts the mode in force in brackets, as in "always [madvise] never". If the file
// cannot be read, the text stays empty and the answer is false, which skips the check for the
// flag.
bool HugePagesOnAdvice() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(mode, text);
  return text.find("[madvise]") != std::string::npos || text.find("[always]") != std::string::npos;
}

}  // namespace

TEST(LargeMemory, EverySizeIsUsableAndLargeOnesAreWholeHugePagesGivenBack) {
  const std::size_t large = kelta::kLargeArrayBytes;
  // The sizes sit on both sides of the threshold, and the last two are not multiples of a page, so
  // rounding is exercised too.
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, large - 1, large, large + 13, large + 5 * kHugePage + 4097}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(kelta::AllocateLarge(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
    // A step of 4093 is just short of 4096, so no 4 KiB page is skipped.
    for (std::size_t i = 0; i < bytes; i += 4093) p[i] = static_cast<unsigned char>(i);
    p[bytes - 1] = 0xA5;
    // The last byte was overwritten with 0xA5 after the loop. For a size of 1 that is also index
    // 0, hence the special case.
    for (std::size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(p[i], i + 1 == bytes ? 0xA5 : static_cast<unsigned char>(i));
    const bool mapped = kelta::kLargeArraysMapped && bytes >= kelta::kLargeArrayBytes;
    std::string flags;
    if (mapped) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHugePage, 0u);
      ASSERT_TRUE(Mapping(p, &flags));
      if (HugePagesOnAdvice()) {
        // "hg" is the mark that smaps shows for a mapping advised with MADV_HUGEPAGE.
        EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
      }
    }
    kelta::FreeLarge(p, bytes);
    if (mapped) {
      // Here p serves only as an address to look up; its memory must not be touched after
      // FreeLarge.
      EXPECT_FALSE(Mapping(p, &flags)) << "the first page is still mapped";
      EXPECT_FALSE(Mapping(p + bytes - 1, &flags)) << "the last page is still mapped";
    }
  }
}

TEST(LargeMemory, VectorsKeepTheirValuesAndUnsetArraysTheirSize) {
  // 1572864 values of four bytes fill exactly three huge pages, so the push_back goes beyond them
  // and the earlier values must survive.
  kelta::LargeVector<std::uint32_t> v(3 * (kHugePage / 4), 7u);
  v.push_back(9);
  EXPECT_EQ(v.size(), 3 * (kHugePage / 4) + 1);
  EXPECT_EQ(v.front(), 7u);
  EXPECT_EQ(v.back(), 9u);
  std::vector<float> reserved{1, 2};
  // The count is in elements, not bytes: 10485760 floats, or 40 MiB.
  kelta::ReserveLarge(&reserved, 5 * kHugePage);
  EXPECT_GE(reserved.capacity(), 5 * kHugePage);
  EXPECT_EQ(reserved, (std::vector<float>{1, 2}));
  kelta::UnsetArray<double> unset(5 * kHugePage / 8);
  EXPECT_EQ(unset.size(), 5 * kHugePage / 8);
  // Elements have no promised value until written, so the test writes the last one before reading
  // it.
  unset[unset.size() - 1] = 2.5;
  EXPECT_EQ(unset[unset.size() - 1], 2.5);
}
