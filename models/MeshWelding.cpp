// MeshWelding: orientation of closed parts, crease-angle normals and the
// joining of equal vertices, each by hashing.
#include "internal/MeshWelding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace kelta {

namespace {

std::atomic<unsigned> gWeldingThreads{0};

// Below this many items, starting threads costs more than it saves.
constexpr std::size_t kThreadedItems = 1 << 16;
constexpr unsigned kMaxThreads = 8;
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
constexpr std::uint64_t kFree = ~0ULL;      // a free slot of FirstEqual's tables
constexpr std::size_t kRecent = 1 << 14;    // the items FirstEqual's cache holds

unsigned ThreadsFor(std::size_t items) {
  unsigned threads = gWeldingThreads;
  if (threads == 0)
    threads = items < kThreadedItems ? 1 : std::min(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
  return threads;
}

// Runs work(k) for k in [0, parts) on `parts` threads, the calling one among them.
template <typename Work>
void OnThreads(unsigned parts, const Work& work) {
  if (parts <= 1) {
    work(0u);
    return;
  }
  std::vector<std::thread> helpers;
  helpers.reserve(parts - 1);
  for (unsigned k = 1; k < parts; ++k) helpers.emplace_back([&work, k] { work(k); });
  work(0u);
  for (std::thread& t : helpers) t.join();
}

// Runs work(begin, end) over [0, n) cut into one range per thread.
template <typename Work>
void InRanges(std::size_t n, const Work& work) {
  const unsigned parts = ThreadsFor(n);
  OnThreads(parts, [&](unsigned k) { work(n * k / parts, n * (k + 1) / parts); });
}

// An array of n numbers left unset, for arrays whose every element is
// written before it is read: zero-filling the arrays of a mesh of millions
// of triangles first costs as much as some of the steps that fill them.
template <typename T>
std::unique_ptr<T[]> Unset(std::size_t n) {
  return std::unique_ptr<T[]>(new T[n]);
}

// The bits of a coordinate, 0 and -0 alike.
inline std::uint32_t Bits(float f) {
  if (f == 0) f = 0;
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

inline std::uint64_t Combine(std::uint64_t h, std::uint64_t v) { return Mix(h ^ (v + 0x9e3779b97f4a7c15ULL)); }

// first[i] = the smallest j with item j equal to item i, for the items
// [0, n) of `hash` and `equal`. On several threads, the items' hashes are
// made first (in ranges, one per thread), then shared out among the
// threads by their top bits; each thread keeps an open-addressing table of
// its share (each slot the item's hash and number, grown as it fills),
// filled in the items' order: the result does not depend on the number of
// threads. Most repeats of a model's points and corners follow their first
// use closely; a small cache of the latest items finds those without a
// look into the large table.
template <typename Hash, typename Equal>
std::vector<std::uint32_t> FirstEqual(std::size_t n, const Hash& hash64, const Equal& equal) {
  const auto hash = [&hash64](std::size_t i) {
    const std::uint64_t h = hash64(i);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  };
  std::vector<std::uint32_t> first(n);
  const unsigned parts = ThreadsFor(n);
  std::unique_ptr<std::uint32_t[]> hashes;
  if (parts > 1) {
    hashes = Unset<std::uint32_t>(n);
    InRanges(n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) hashes[i] = hash(i);
    });
  }
  OnThreads(parts, [&](unsigned part) {
    struct Recent {
      std::uint32_t hash = 0;
      std::uint32_t item = kEmpty;
    };
    std::vector<Recent> recent(kRecent);
    // Sized for a quarter of the share distinct (a closed surface's soup
    // repeats each point about six times), grown when more are.
    std::size_t slots = 1024;
    while (slots < n / parts / 2) slots *= 2;
    std::vector<std::uint64_t> table(slots, kFree);
    std::size_t used = 0;
    const auto grow = [&table] {
      std::vector<std::uint64_t> bigger(2 * table.size(), kFree);
      const std::size_t mask = bigger.size() - 1;
      for (std::uint64_t e : table) {
        if (e == kFree) continue;
        std::size_t slot = (e >> 32) & mask;
        while (bigger[slot] != kFree) slot = (slot + 1) & mask;
        bigger[slot] = e;
      }
      table.swap(bigger);
    };
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t h = parts > 1 ? hashes[i] : hash(i);
      if (parts > 1 && (static_cast<std::uint64_t>(h) * parts) >> 32 != part) continue;
      Recent& r = recent[(h >> 8) & (kRecent - 1)];
      if (r.item != kEmpty && r.hash == h && equal(r.item, i)) {
        first[i] = r.item;
        continue;
      }
      const std::size_t mask = table.size() - 1;
      std::size_t slot = h & mask;
      std::uint32_t found = kEmpty;
      for (; table[slot] != kFree; slot = (slot + 1) & mask) {
        const std::uint64_t e = table[slot];
        if (static_cast<std::uint32_t>(e >> 32) == h && equal(static_cast<std::uint32_t>(e), i)) {
          found = static_cast<std::uint32_t>(e);
          break;
        }
      }
      if (found == kEmpty) {
        found = static_cast<std::uint32_t>(i);
        table[slot] = static_cast<std::uint64_t>(h) << 32 | found;
        if (2 * ++used > table.size()) grow();
      }
      first[i] = found;
      r = {h, found};
    }
  });
  return first;
}

// Turns FirstEqual's result into numbers 0, 1, ... in the order of each
// item's first occurrence; returns how many there are.
std::uint32_t Number(std::vector<std::uint32_t>* first) {
  std::uint32_t next = 0;
  std::vector<std::uint32_t>& ids = *first;
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = ids[i] == i ? next++ : ids[ids[i]];
  return next;
}

struct Vec {
  float x, y, z;
};
inline Vec Sub(const float* a, const float* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(const Vec& a) { return std::sqrt(Dot(a, a)); }
inline Vec Unit(const Vec& a) {
  const float l = Length(a);
  return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : a;
}

// Union-find over triangles, with path halving.
class Parts {
public:
  explicit Parts(std::size_t n) : parent_(n) {
    for (std::size_t i = 0; i < n; ++i) parent_[i] = static_cast<std::uint32_t>(i);
  }
  std::uint32_t Root(std::uint32_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(std::uint32_t a, std::uint32_t b) {
    a = Root(a);
    b = Root(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

private:
  std::vector<std::uint32_t> parent_;
};

}  // namespace

void SetWeldingThreads(unsigned threads) { gWeldingThreads = threads; }

MeshWelder::MeshWelder(TriangleSoup* soup) : soup_(*soup) {
  const float* p = soup_.positions.data();
  point_ = FirstEqual(
      soup_.VertexCount(),
      [p](std::size_t i) {
        const float* v = p + 3 * i;
        return Combine(Combine(Mix(Bits(v[0])), Bits(v[1])), Bits(v[2]));
      },
      [p](std::size_t i, std::size_t j) {
        const float *a = p + 3 * i, *b = p + 3 * j;
        return Bits(a[0]) == Bits(b[0]) && Bits(a[1]) == Bits(b[1]) && Bits(a[2]) == Bits(b[2]);
      });
  const std::uint32_t points = Number(&point_);
  const std::vector<std::uint32_t>& tri = soup_.triangles;
  const std::size_t corners = tri.size() - tri.size() % 3;
  start_.assign(points + 1, 0);
  for (std::size_t c = 0; c < corners; ++c) ++start_[point_[tri[c]] + 1];
  for (std::uint32_t i = 0; i < points; ++i) start_[i + 1] += start_[i];
  ListCorners();
}

void MeshWelder::ListCorners() {
  // The corners at each point, as ranges of one array.
  const std::vector<std::uint32_t>& tri = soup_.triangles;
  const std::size_t corners = tri.size() - tri.size() % 3;
  around_.resize(corners);
  std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
  for (std::size_t c = 0; c < corners; ++c) around_[fill[point_[tri[c]]]++] = static_cast<std::uint32_t>(c);
}

std::size_t MeshWelder::OrientClosedParts() {
  std::vector<std::uint32_t>& tri = soup_.triangles;
  const std::size_t triangles = tri.size() / 3;
  // Bytes, not bits: the threads below write neighbouring entries.
  std::vector<char> degenerate(triangles);
  InRanges(triangles, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t)
      degenerate[t] = Point(t, 0) == Point(t, 1) || Point(t, 1) == Point(t, 2) || Point(t, 0) == Point(t, 2);
  });

  // Each edge a -> b of a triangle is looked for among the other triangles
  // around a: a closed, consistently wound part has it exactly once, as
  // b -> a. Triangles sharing an edge either way belong to one part. The
  // look-up runs on several threads; each edge keeps the first triangle
  // that shares it (the lists around a point go by triangle number), which
  // joins every triangle of an edge shared by several into one part too.
  std::vector<char> open(triangles);
  std::vector<std::uint32_t> link(3 * triangles, kEmpty);
  InRanges(triangles, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) {
      if (degenerate[t]) continue;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t a = Point(t, k), b = Point(t, (k + 1) % 3);
        int same = 0, opposite = 0;
        for (std::uint32_t j = start_[a]; j < start_[a + 1]; ++j) {
          const std::uint32_t u = around_[j] / 3;
          if (u == t || degenerate[u]) continue;
          const int at = Point(u, 0) == a ? 0 : Point(u, 1) == a ? 1 : 2;
          const bool forward = Point(u, (at + 1) % 3) == b, backward = Point(u, (at + 2) % 3) == b;
          same += forward;
          opposite += backward;
          if ((forward || backward) && link[3 * t + k] == kEmpty) link[3 * t + k] = u;
        }
        if (same != 0 || opposite != 1) open[t] = 1;
      }
    }
  });
  Parts parts(triangles);
  for (std::size_t e = 0; e < link.size(); ++e)
    if (link[e] != kEmpty) parts.Join(static_cast<std::uint32_t>(e / 3), link[e]);
  link = std::vector<std::uint32_t>();
  // A part's root is its lowest triangle, whatever the order of the joins.
  std::vector<std::uint32_t> root(triangles);
  for (std::size_t t = 0; t < triangles; ++t) root[t] = parts.Root(static_cast<std::uint32_t>(t));
  for (std::size_t t = 0; t < triangles; ++t)
    if (open[t]) open[root[t]] = 1;

  // Signed volumes about the middle of the box, for precision; each
  // triangle's on several threads, summed by part in triangle order.
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  {
    // Each range's box on its thread, then theirs together: the same box.
    const std::size_t vertices = soup_.VertexCount();
    std::vector<std::array<double, 6>> boxes(ThreadsFor(vertices),
                                             {HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL});
    OnThreads(static_cast<unsigned>(boxes.size()), [&](unsigned part) {
      std::array<double, 6>& box = boxes[part];
      const std::size_t end = vertices * (part + 1) / boxes.size();
      for (std::size_t v = vertices * part / boxes.size(); v < end; ++v)
        for (int k = 0; k < 3; ++k) {
          box[k] = std::min(box[k], static_cast<double>(soup_.positions[3 * v + k]));
          box[3 + k] = std::max(box[3 + k], static_cast<double>(soup_.positions[3 * v + k]));
        }
    });
    for (const std::array<double, 6>& box : boxes)
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], box[k]);
        hi[k] = std::max(hi[k], box[3 + k]);
      }
  }
  const double mid[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const std::unique_ptr<double[]> own = Unset<double>(triangles);
  InRanges(triangles, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) {
      own[t] = 0;
      if (degenerate[t]) continue;
      double q[3][3];
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) q[c][k] = soup_.positions[3 * tri[3 * t + c] + k] - mid[k];
      own[t] = q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
               q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
    }
  });
  std::vector<double> volume(triangles, 0.0);
  for (std::size_t t = 0; t < triangles; ++t) volume[root[t]] += own[t];
  std::size_t turned = 0, covering = 0;
  closed_ = true;
  for (std::size_t t = 0; t < triangles; ++t) {
    if (degenerate[t]) continue;
    ++covering;
    if (open[root[t]] || !(volume[root[t]] != 0)) closed_ = false;
    if (open[root[t]] || !(volume[root[t]] < 0)) continue;
    std::swap(tri[3 * t + 1], tri[3 * t + 2]);
    ++turned;
  }
  closed_ = closed_ && covering > 0;
  // A turned triangle's second and third corners changed places.
  if (turned > 0) ListCorners();
  return turned;
}

void MeshWelder::Weld(float creaseDegrees, Kelta_MeshModel::Mesh* mesh) const {
  const TriangleSoup& soup = soup_;
  const std::vector<std::uint32_t>& tri = soup.triangles;
  const std::size_t corners = around_.size();
  const float* p = soup.positions.data();
  const bool givenNormals = soup.normals.size() == soup.positions.size();
  const bool withUv = soup.texCoords.size() == 2 * soup.VertexCount();
  const bool withColours = soup.colours.size() == 4 * soup.VertexCount();

  // Each corner's normal.
  const std::unique_ptr<float[]> normal = Unset<float>(3 * corners);
  if (givenNormals) {
    for (std::size_t c = 0; c < corners; ++c) std::copy_n(&soup.normals[3 * tri[c]], 3, &normal[3 * c]);
  } else {
    const std::unique_ptr<Vec[]> face = Unset<Vec>(corners / 3);
    const std::unique_ptr<float[]> length = Unset<float>(corners / 3);
    InRanges(corners / 3, [&](std::size_t begin, std::size_t end) {
      for (std::size_t t = begin; t < end; ++t) {
        const float *a = p + 3 * tri[3 * t], *b = p + 3 * tri[3 * t + 1], *c = p + 3 * tri[3 * t + 2];
        face[t] = Unit(Cross(Sub(b, a), Sub(c, a)));
        length[t] = Length(face[t]);  // 1, or 0 for a face of no area, up to rounding
      }
    });
    const float limit = std::cos(creaseDegrees * static_cast<float>(M_PI) / 180.0f);
    InRanges(corners, [&](std::size_t begin, std::size_t end) {
      for (std::size_t c = begin; c < end; ++c) {
        const Vec& own = face[c / 3];
        const float ownLimit = limit * length[c / 3];
        const std::uint32_t point = point_[tri[c]];
        Vec sum{0, 0, 0};
        for (std::uint32_t k = start_[point]; k < start_[point + 1]; ++k) {
          const std::uint32_t t = around_[k] / 3;
          const Vec& v = face[t];
          if (Dot(v, own) >= ownLimit * length[t]) sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
        }
        const Vec n = Unit(sum);
        normal[3 * c] = n.x;
        normal[3 * c + 1] = n.y;
        normal[3 * c + 2] = n.z;
      }
    });
  }

  // Corners alike in every respect become one vertex. Only corners at one
  // point can be alike, and a point has a few: each corner is compared
  // with the earlier ones of its point (its list is in corner order), on
  // several threads, which gives every corner the first corner like it.
  const float* uv = soup.texCoords.data();
  const unsigned char* rgba = soup.colours.data();
  const auto alike = [&](std::size_t c, std::size_t d) {
    const std::uint32_t v = tri[c], w = tri[d];
    for (int k = 0; k < 3; ++k)
      if (Bits(normal[3 * c + k]) != Bits(normal[3 * d + k])) return false;
    if (withUv && (Bits(uv[2 * v]) != Bits(uv[2 * w]) || Bits(uv[2 * v + 1]) != Bits(uv[2 * w + 1]))) return false;
    return !withColours || std::memcmp(rgba + 4 * v, rgba + 4 * w, 4) == 0;
  };
  std::vector<std::uint32_t> vertex(corners);
  InRanges(start_.size() - 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t point = begin; point < end; ++point)
      for (std::uint32_t i = start_[point]; i < start_[point + 1]; ++i) {
        const std::uint32_t c = around_[i];
        vertex[c] = c;
        for (std::uint32_t j = start_[point]; j < i; ++j) {
          const std::uint32_t d = around_[j];
          if (vertex[d] == d && alike(c, d)) {
            vertex[c] = d;
            break;
          }
        }
      }
  });
  std::vector<std::uint32_t> firstCorner;
  firstCorner.reserve(corners / 2);
  for (std::size_t c = 0; c < corners; ++c)
    if (vertex[c] == c) firstCorner.push_back(static_cast<std::uint32_t>(c));
  Number(&vertex);

  const std::size_t count = firstCorner.size();
  mesh->vertices.resize(3 * count);
  mesh->normals.resize(3 * count);
  mesh->texCoords.assign(withUv ? 2 * count : 0, 0.0f);
  mesh->colours.assign(withColours ? 4 * count : 0, 0);
  InRanges(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t c = firstCorner[i], v = tri[c];
      std::copy_n(p + 3 * v, 3, &mesh->vertices[3 * i]);
      std::copy_n(&normal[3 * c], 3, &mesh->normals[3 * i]);
      if (withUv) std::copy_n(uv + 2 * v, 2, &mesh->texCoords[2 * i]);
      if (withColours) std::copy_n(rgba + 4 * v, 4, &mesh->colours[4 * i]);
    }
  });
  mesh->indices = std::move(vertex);
}

}  // namespace kelta
