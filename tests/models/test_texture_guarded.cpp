// Texture uploads with every image buffer ending right at an unreadable
// page, so that a read past the end of an image (by our code or inside
// GLU, which no sanitizer sees) stops the test with SIGSEGV instead of
// going unnoticed.
//
// Mesa's GLU reads one pixel beyond the image when gluBuild2DMipmaps
// scales only the height; the fuzzers met it through a BMP of 256 x 168.
// Every loader that hands pixels to GLU is driven here with a size that
// makes GLU scale the height only.
//
// This executable replaces the global operator new: blocks between
// kGuardFrom and kGuardUpTo bytes are placed so that they end at a page
// mapped without access; all others come from malloc. Each block carries a
// header saying which, so operator delete releases it the same way.
#include "KeltaImageFixtures.h"
#include "KeltaPlatform.h"
#include "KeltaTest.h"

#include "GLTexture.h"
#include "Jpegfile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kGuardFrom = 16 * 1024;
constexpr std::size_t kGuardUpTo = 4 * 1024 * 1024;
constexpr std::uint64_t kMallocBlock = 0x6b656c74614d616cULL;
constexpr std::uint64_t kGuardedBlock = 0x6b656c7461477264ULL;

// 32 bytes in front of every block, so blocks stay 16-byte aligned.
struct alignas(16) BlockHeader {
  std::uint64_t magic;
  void* base;           // what malloc or mmap returned
  std::size_t length;   // of the mapping, guard page included
  std::uint64_t unused;
};
static_assert(sizeof(BlockHeader) == 32, "the header keeps blocks 16-byte aligned");

// The header of a block. Worked out on the address, since the compiler sees
// the block as the whole object it allocated.
BlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(block) - sizeof(BlockHeader));
}

void* GuardedAllocate(std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t body = (size + 15) / 16 * 16;   // ends at the guard when size is a multiple of 16
  const std::size_t dataBytes = (body + sizeof(BlockHeader) + page - 1) / page * page;
  const std::size_t length = dataBytes + page;
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  char* guard = static_cast<char*>(base) + dataBytes;
  if (mprotect(guard, page, PROT_NONE) != 0) {
    munmap(base, length);
    return nullptr;
  }
  char* block = guard - body;
  *HeaderOf(block) = BlockHeader{kGuardedBlock, base, length, 0};
  return block;
}

void* Allocate(std::size_t size) {
  if (size >= kGuardFrom && size <= kGuardUpTo) return GuardedAllocate(size);
  void* base = std::malloc(size + sizeof(BlockHeader));
  if (!base) return nullptr;
  void* block = static_cast<char*>(base) + sizeof(BlockHeader);
  *HeaderOf(block) = BlockHeader{kMallocBlock, base, 0, 0};
  return block;
}

void Release(void* block) {
  if (!block) return;
  const BlockHeader* header = HeaderOf(block);
  if (header->magic == kGuardedBlock)
    munmap(header->base, header->length);
  else if (header->magic == kMallocBlock)
    std::free(header->base);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size ? size : 1); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

using kelta_test::Picture;

// 32 x 399: a power-of-two width over a height that is not, so GLU scales
// the height only; 32 * 399 * 3 bytes is a multiple of 16, so each packed
// or 4-byte-aligned image buffer ends exactly at its guard page.
constexpr int kImageWidth = 32;
constexpr int kImageHeight = 399;

class GuardedTexture : public kelta_test::GLTest {
protected:
  kelta_test::TempDir dir_;
};

TEST_F(GuardedTexture, ABlockEndsAtAnUnreadablePage) {
  // The harness itself: reading the byte after a guarded block must fault.
  EXPECT_DEATH(
      {
        std::vector<unsigned char> v(kGuardFrom);
        const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(v.data()) + v.size();
        (void)*reinterpret_cast<volatile const unsigned char*>(end);
      },
      "");
}

TEST_F(GuardedTexture, LoadersLeaveGluRoomBehindTheImage) {
  const Picture picture = kelta_test::PatternPicture(kImageWidth, kImageHeight);
  const std::string jpg = dir_.File("tall.jpg");
  ASSERT_TRUE(JpegFile::RGBToJpegFile(jpg.c_str(), picture.pixels.data(), kImageWidth, kImageHeight, 1, 90));
  const std::vector<unsigned char> dib = kelta_test::DibBytes(picture);
  Kelta_RegisterResource(KELTA_RT_BITMAP, "tall.bmp", dib.data(), dib.size());
  const std::vector<unsigned char> tga = kelta_test::TgaBytes(picture);
  Kelta_RegisterResource("TGA", "tall.tga", tga.data(), tga.size());

  struct Case {
    const char* name;
    std::string path;
    bool resource;
  } cases[] = {
      {"BMP file", dir_.Write("tall.bmp", kelta_test::BmpFileBytes(picture)), false},
      {"TGA file", dir_.Write("tall.tga", tga), false},
      {"JPEG file", jpg, false},
      {"bitmap resource", "tall.bmp", true},
      {"TGA resource", "tall.tga", true},
  };
  for (Case& c : cases) {
    GLTexture texture;
    std::vector<char> name(c.path.begin(), c.path.end());
    name.push_back('\0');
    kelta_test::CaptureStdout([&] {
      if (c.resource)
        texture.LoadFromResource(name.data());
      else
        texture.Load(name.data());
    });
    EXPECT_NE(texture.id, 0u) << c.name;
    EXPECT_EQ(glIsTexture(texture.id), GL_TRUE) << c.name;
    texture.Release();
  }
  kelta_test::ExpectNoGLError("texture uploads");
}

}  // namespace
