// MeshWelding: orientation of closed parts, crease-angle normals and the
// joining of equal vertices, each by hashing.
#include "internal/MeshWelding.h"

#include "internal/LargeMemory.h"
#include "internal/MeshThreads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace kelta {

namespace {

constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
constexpr std::uint64_t kFree = ~0ULL;      // a free slot of FirstEqual's tables
constexpr std::size_t kRecent = 1 << 14;    // the items FirstEqual's cache holds
// The triangles whose signed volumes are summed together before the sums
// of parts are added up: fixed, so that the sums do not depend on the
// number of threads.
constexpr std::size_t kVolumeChunk = 1 << 16;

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

// The first item equal to each item, among the share of the items whose
// hash falls to one thread, in the items' order: an open-addressing table
// of the share (each slot the item's hash and number, grown as it fills).
// Most repeats of a model's points follow their first use closely; a small
// cache of the latest items finds those without a look into the large
// table.
class FirstEqualShare {
public:
  explicit FirstEqualShare(std::size_t expected) : recent_(kRecent) {
    // Sized for half of the share distinct (a closed surface's soup
    // repeats each point about six times), grown when more are.
    std::size_t slots = 1024;
    while (slots < expected / 4) slots *= 2;
    table_.assign(slots, kFree);
  }

  // Asks for the slot where the item of hash h is looked for first.
  void Touch(std::uint32_t h) const { __builtin_prefetch(&table_[h & (table_.size() - 1)]); }

  template <typename Equal>
  std::uint32_t Find(std::uint32_t h, std::uint32_t item, const Equal& equal) {
    Recent& r = recent_[(h >> 8) & (kRecent - 1)];
    if (r.item != kEmpty && r.hash == h && equal(r.item, item)) return r.item;
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = h & mask;
    std::uint32_t found = kEmpty;
    for (; table_[slot] != kFree; slot = (slot + 1) & mask) {
      const std::uint64_t e = table_[slot];
      if (static_cast<std::uint32_t>(e >> 32) == h && equal(static_cast<std::uint32_t>(e), item)) {
        found = static_cast<std::uint32_t>(e);
        break;
      }
    }
    if (found == kEmpty) {
      found = item;
      table_[slot] = static_cast<std::uint64_t>(h) << 32 | found;
      if (2 * ++used_ > table_.size()) Grow();
    }
    r = {h, found};
    return found;
  }

private:
  struct Recent {
    std::uint32_t hash = 0;
    std::uint32_t item = kEmpty;
  };

  void Grow() {
    std::vector<std::uint64_t> bigger(2 * table_.size(), kFree);
    const std::size_t mask = bigger.size() - 1;
    for (std::uint64_t e : table_) {
      if (e == kFree) continue;
      std::size_t slot = (e >> 32) & mask;
      while (bigger[slot] != kFree) slot = (slot + 1) & mask;
      bigger[slot] = e;
    }
    table_.swap(bigger);
  }

  std::vector<Recent> recent_;
  std::vector<std::uint64_t> table_;
  std::size_t used_ = 0;
};

// first[i] = the smallest j with item j equal to item i, for the items
// [0, n) of `hash` and `equal`; touch(i) asks for item i's data ahead of
// its use. On several threads, the items' hashes are
// made first (in ranges, one per thread), and the items shared out among
// the threads by their hashes' top bits; each thread finds the first
// equal items of its share in the items' order, into an array of its own
// (threads writing the neighbouring entries of one array would fight over
// every cache line of it), and the ranges then collect them. The result
// does not depend on the number of threads.
template <typename Hash, typename Equal, typename Touch>
LargeVector<std::uint32_t> FirstEqual(std::size_t n, const Hash& hash64, const Equal& equal, const Touch& touch) {
  const auto hash = [&hash64](std::size_t i) {
    const std::uint64_t h = hash64(i);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  };
  LargeVector<std::uint32_t> first(n);
  const unsigned parts = ThreadsFor(n);
  if (parts == 1) {
    FirstEqualShare share(n);
    for (std::size_t i = 0; i < n; ++i) first[i] = share.Find(hash(i), static_cast<std::uint32_t>(i), equal);
    return first;
  }
  const auto partOf = [parts](std::uint32_t h) { return static_cast<unsigned>((static_cast<std::uint64_t>(h) * parts) >> 32); };
  UnsetArray<std::uint32_t> hashes(n);
  // counts[range * parts + part]: the items of the range that fall to the part.
  std::vector<std::size_t> counts(static_cast<std::size_t>(parts) * parts, 0);
  InRanges(n, parts, [&](std::size_t begin, std::size_t end, unsigned range) {
    std::vector<std::size_t> count(parts, 0);
    for (std::size_t i = begin; i < end; ++i) {
      hashes[i] = hash(i);
      ++count[partOf(hashes[i])];
    }
    std::copy(count.begin(), count.end(), counts.begin() + range * parts);
  });
  std::vector<LargeVector<std::uint32_t>> found(parts);
  OnThreads(parts, [&](unsigned part) {
    std::size_t share = 0;
    for (unsigned range = 0; range < parts; ++range) share += counts[range * parts + part];
    // Filled through a vector of this thread's own: the threads' vectors
    // lie side by side in `found`.
    LargeVector<std::uint32_t> out;
    ReserveLarge(&out, share);
    FirstEqualShare table(share);
    // The share's items a block at a time, each item's data asked for a few
    // items before it is compared: the items lie far apart in memory, and
    // waiting for each in turn would be most of the time.
    constexpr std::size_t kBlock = 4096, kAhead = 32;
    std::vector<std::uint32_t> mine;
    mine.reserve(kBlock);
    for (std::size_t block = 0; block < n; block += kBlock) {
      mine.clear();
      const std::size_t end = std::min(n, block + kBlock);
      for (std::size_t i = block; i < end; ++i)
        if (partOf(hashes[i]) == part) mine.push_back(static_cast<std::uint32_t>(i));
      for (std::size_t k = 0; k < mine.size(); ++k) {
        if (k + kAhead < mine.size()) {
          touch(mine[k + kAhead]);
          table.Touch(hashes[mine[k + kAhead]]);
        }
        out.push_back(table.Find(hashes[mine[k]], mine[k], equal));
      }
    }
    found[part] = std::move(out);
  });
  InRanges(n, parts, [&](std::size_t begin, std::size_t end, unsigned range) {
    std::vector<std::size_t> next(parts, 0);  // where the range's items begin in each part's array
    for (unsigned part = 0; part < parts; ++part)
      for (unsigned r = 0; r < range; ++r) next[part] += counts[r * parts + part];
    for (std::size_t i = begin; i < end; ++i) {
      const unsigned part = partOf(hashes[i]);
      first[i] = found[part][next[part]++];
    }
  });
  return first;
}

// Turns FirstEqual's result into numbers 0, 1, ... in the order of each
// item's first occurrence; returns how many there are.
template <typename Vector>
std::uint32_t Number(Vector* first) {
  std::uint32_t next = 0;
  Vector& ids = *first;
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

// A face's unit normal and its length: 1, or 0 for a face of no area, up
// to rounding.
struct FaceNormal {
  Vec normal;
  float length;
};

// A corner's normal: the normalised sum of the normals of the `count`
// faces around its point (faces(k) the k-th, in the point's order) that
// lie within the crease angle (cosine `limit`) of its own face's, `own`.
template <typename Faces>
Vec CreaseNormal(const FaceNormal& own, std::uint32_t count, const Faces& faces, float limit) {
  const float ownLimit = limit * own.length;
  Vec sum{0, 0, 0};
  for (std::uint32_t k = 0; k < count; ++k) {
    const FaceNormal& f = faces(k);
    if (Dot(f.normal, own.normal) >= ownLimit * f.length) sum = {sum.x + f.normal.x, sum.y + f.normal.y, sum.z + f.normal.z};
  }
  return Unit(sum);
}

// Union-find over triangles that threads may join at the same time: each
// root is the lowest triangle of its part (a part's roots only ever hang
// below lower ones), whatever the order of the joins.
class Parts {
public:
  explicit Parts(std::size_t n) : parent_(n) {
    InRanges(n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) parent_[i].store(static_cast<std::uint32_t>(i), std::memory_order_relaxed);
    });
  }
  std::uint32_t Root(std::uint32_t i) {
    for (;;) {
      std::uint32_t p = parent_[i].load(std::memory_order_relaxed);
      if (p == i) return i;
      const std::uint32_t grand = parent_[p].load(std::memory_order_relaxed);
      // Path halving; losing the race to another thread's halving is harmless.
      if (grand != p) parent_[i].compare_exchange_weak(p, grand, std::memory_order_relaxed);
      i = grand;
    }
  }
  void Join(std::uint32_t a, std::uint32_t b) {
    for (;;) {
      a = Root(a);
      b = Root(b);
      if (a == b) return;
      if (a < b) std::swap(a, b);
      std::uint32_t expected = a;
      if (parent_[a].compare_exchange_strong(expected, b, std::memory_order_relaxed)) return;
    }
  }

private:
  LargeVector<std::atomic<std::uint32_t>> parent_;
};

}  // namespace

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
      },
      [p](std::size_t i) { __builtin_prefetch(p + 3 * i); });
  points_ = Number(&point_);
  if (points_ == soup_.VertexCount()) point_ = LargeVector<std::uint32_t>();  // every vertex a point of its own
  JoinEqualPositions();
  ListCorners();
}

void MeshWelder::JoinEqualPositions() {
  TriangleSoup& soup = soup_;
  const std::size_t vertices = soup.VertexCount();
  if (point_.empty() || !soup.normals.empty() || !soup.texCoords.empty() || !soup.colours.empty()) return;
  // Each point's position once, that of its first vertex. The points are
  // numbered in the order of their first vertices, so a vertex is its
  // point's first when its number is above those of all vertices before
  // it: each range finds its largest number, then, starting from the
  // largest of the ranges before it, its first vertices.
  std::vector<float> joined;
  ReserveLarge(&joined, 3 * std::size_t{points_});
  joined.resize(3 * std::size_t{points_});
  const unsigned threads = ThreadsFor(vertices);
  std::vector<std::int64_t> largest(threads, -1);
  InRanges(vertices, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    std::int64_t most = -1;
    for (std::size_t v = begin; v < end; ++v) most = std::max<std::int64_t>(most, point_[v]);
    largest[range] = most;
  });
  InRanges(vertices, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    std::int64_t most = -1;
    for (unsigned r = 0; r < range; ++r) most = std::max(most, largest[r]);
    for (std::size_t v = begin; v < end; ++v) {
      if (point_[v] <= most) continue;
      most = point_[v];
      std::copy_n(&soup.positions[3 * v], 3, &joined[3 * std::size_t{point_[v]}]);
    }
  });
  std::vector<std::uint32_t>& tri = soup.triangles;
  InRanges(tri.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t c = begin; c < end; ++c) tri[c] = point_[tri[c]];
  });
  soup.positions.swap(joined);
  joined = std::vector<float>();
  point_ = LargeVector<std::uint32_t>();  // each vertex is its point now
}

void MeshWelder::ListCorners() {
  // The corners at each point, as ranges of one array, in corner order.
  // Each thread counts the corners of its own range of corners at the
  // points they reach, a band of point numbers (points are numbered in the
  // order they are first met, so the corners of a range reach few points
  // outside a band of their own); the counts become where each range's
  // corners at a point go, after those of the ranges before it.
  // A mesh whose corners reach their points in no order (the bands would
  // each cover most points) is listed by one range instead, so that the
  // counts take no more memory than one array of the points.
  const std::size_t corners = CornerCount();
  unsigned threads = ThreadsFor(corners);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reach(threads, {0, 0});  // each range's lowest and highest point
  InRanges(corners, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    if (begin == end) return;
    std::uint32_t low = PointOf(begin), high = low;
    for (std::size_t c = begin; c < end; ++c) {
      low = std::min(low, PointOf(c));
      high = std::max(high, PointOf(c));
    }
    reach[range] = {low, high};
  });
  std::size_t covered = 0;
  for (const auto& [low, high] : reach) covered += std::size_t{high} - low + 1;
  if (threads > 1 && covered > 2 * std::size_t{points_}) {
    threads = 1;
    reach.assign(1, {0, points_ == 0 ? 0 : points_ - 1});
  }
  struct Band {
    std::uint32_t low = 0;
    std::vector<std::uint32_t> count;  // by point - low
  };
  std::vector<Band> bands(threads);
  InRanges(corners, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    if (begin == end) return;
    const auto [low, high] = reach[range];
    std::vector<std::uint32_t> count(std::size_t{high} - low + 1, 0);
    for (std::size_t c = begin; c < end; ++c) ++count[PointOf(c) - low];
    bands[range].low = low;
    bands[range].count = std::move(count);
  });
  start_.assign(points_ + 1, 0);
  InRanges(points_, [&](std::size_t begin, std::size_t end) {
    for (std::size_t point = begin; point < end; ++point)
      for (const Band& band : bands)
        if (point >= band.low && point - band.low < band.count.size()) start_[point + 1] += band.count[point - band.low];
  });
  for (std::uint32_t i = 0; i < points_; ++i) start_[i + 1] += start_[i];
  InRanges(points_, [&](std::size_t begin, std::size_t end) {
    for (std::size_t point = begin; point < end; ++point) {
      std::uint32_t at = start_[point];
      for (Band& band : bands)
        if (point >= band.low && point - band.low < band.count.size()) {
          const std::uint32_t n = band.count[point - band.low];
          band.count[point - band.low] = at;
          at += n;
        }
    }
  });
  around_.resize(corners);
  InRanges(corners, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    Band& band = bands[range];
    for (std::size_t c = begin; c < end; ++c) around_[band.count[PointOf(c) - band.low]++] = static_cast<std::uint32_t>(c);
  });
}

std::size_t MeshWelder::OrientClosedParts() {
  std::vector<std::uint32_t>& tri = soup_.triangles;
  const std::size_t triangles = tri.size() / 3;
  // Bytes, not bits: the threads below write neighbouring entries.
  LargeVector<char> degenerate(triangles);
  InRanges(triangles, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t)
      degenerate[t] = Point(t, 0) == Point(t, 1) || Point(t, 1) == Point(t, 2) || Point(t, 0) == Point(t, 2);
  });

  // Each edge a -> b of a triangle is looked for among the other triangles
  // around a: a closed, consistently wound part has it exactly once, as
  // b -> a. Triangles sharing an edge either way belong to one part (each
  // pair is joined once, from its higher triangle). Point by point on
  // several threads: each corner at a point gives its triangle's edge out
  // of the point and into it, read once, and each edge out is matched
  // against the other corners' edges there.
  LargeVector<std::atomic<char>> open(triangles);
  Parts parts(triangles);
  InRanges(points_, [&](std::size_t begin, std::size_t end) {
    struct Edges {
      std::uint32_t triangle, to, from;  // the corner's triangle, and the points its edges go to and come from
    };
    std::vector<Edges> here;
    for (std::size_t point = begin; point < end; ++point) {
      here.clear();
      for (std::uint32_t j = start_[point]; j < start_[point + 1]; ++j) {
        const std::uint32_t t = around_[j] / 3;
        if (degenerate[t]) continue;
        const int k = static_cast<int>(around_[j] % 3);
        here.push_back({t, Point(t, (k + 1) % 3), Point(t, (k + 2) % 3)});
      }
      for (const Edges& e : here) {
        int same = 0, opposite = 0;
        for (const Edges& u : here) {
          if (u.triangle == e.triangle) continue;
          const bool forward = u.to == e.to, backward = u.from == e.to;
          same += forward;
          opposite += backward;
          if ((forward || backward) && u.triangle < e.triangle) parts.Join(e.triangle, u.triangle);
        }
        if (same != 0 || opposite != 1) open[e.triangle].store(1, std::memory_order_relaxed);
      }
    }
  });
  LargeVector<std::uint32_t> root(triangles);
  LargeVector<std::atomic<char>> openPart(triangles);  // by root: the part has an open triangle
  InRanges(triangles, [&](std::size_t begin, std::size_t end) {
    for (std::size_t t = begin; t < end; ++t) {
      root[t] = parts.Root(static_cast<std::uint32_t>(t));
      if (open[t].load(std::memory_order_relaxed)) openPart[root[t]].store(1, std::memory_order_relaxed);
    }
  });

  // Signed volumes about the middle of the box, for precision. Each chunk
  // of triangles sums its own on some thread, as runs of one part each;
  // the runs are then added to their parts in the chunks' order.
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  {
    // Each range's box on its thread, then theirs together: the same box.
    const std::size_t vertices = soup_.VertexCount();
    std::vector<std::array<double, 6>> boxes(ThreadsFor(vertices),
                                             {HUGE_VAL, HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL});
    InRanges(vertices, static_cast<unsigned>(boxes.size()), [&](std::size_t begin, std::size_t end, unsigned part) {
      std::array<double, 6>& box = boxes[part];
      for (std::size_t v = begin; v < end; ++v)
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
  const auto signedVolume = [&](std::size_t t) {
    double q[3][3];
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) q[c][k] = soup_.positions[3 * tri[3 * t + c] + k] - mid[k];
    return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
           q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  };
  struct Run {
    std::uint32_t part;
    double volume;
  };
  const std::size_t chunks = (triangles + kVolumeChunk - 1) / kVolumeChunk;
  std::vector<std::vector<Run>> runs(chunks);
  // As many threads as the triangles call for, not as few as the chunks would.
  InRanges(chunks, ThreadsFor(triangles), [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t chunk = begin; chunk < end; ++chunk) {
      std::vector<Run>& out = runs[chunk];
      const std::size_t last = std::min(triangles, (chunk + 1) * kVolumeChunk);
      for (std::size_t t = chunk * kVolumeChunk; t < last; ++t) {
        if (degenerate[t]) continue;
        if (out.empty() || out.back().part != root[t]) out.push_back({root[t], 0.0});
        out.back().volume += signedVolume(t);
      }
    }
  });
  LargeVector<double> volume(triangles, 0.0);  // by root
  for (const std::vector<Run>& chunk : runs)
    for (const Run& run : chunk) volume[run.part] += run.volume;
  runs = std::vector<std::vector<Run>>();

  // Closed parts of negative volume are turned round, on several threads.
  const auto turns = [&](std::size_t t) {
    return !degenerate[t] && !openPart[root[t]].load(std::memory_order_relaxed) && volume[root[t]] < 0;
  };
  const unsigned threads = ThreadsFor(triangles);
  std::vector<std::size_t> turnedIn(threads, 0), covering(threads, 0);
  std::vector<char> allClosed(threads, 1);
  InRanges(triangles, threads, [&](std::size_t begin, std::size_t end, unsigned range) {
    std::size_t turnedHere = 0, coveringHere = 0;
    bool closedHere = true;
    for (std::size_t t = begin; t < end; ++t) {
      if (degenerate[t]) continue;
      ++coveringHere;
      if (openPart[root[t]].load(std::memory_order_relaxed) || !(volume[root[t]] != 0)) closedHere = false;
      if (!turns(t)) continue;
      std::swap(tri[3 * t + 1], tri[3 * t + 2]);
      ++turnedHere;
    }
    turnedIn[range] = turnedHere;
    covering[range] = coveringHere;
    allClosed[range] = closedHere;
  });
  std::size_t turned = 0, covered = 0;
  closed_ = true;
  for (unsigned range = 0; range < threads; ++range) {
    turned += turnedIn[range];
    covered += covering[range];
    closed_ = closed_ && allClosed[range];
  }
  closed_ = closed_ && covered > 0;
  // A turned triangle's second and third corners changed places: in the
  // lists of their points, each takes the other's number (no corner of
  // those lists lies between the two, so the lists stay in corner order).
  if (turned > 0) {
    InRanges(points_, [&](std::size_t begin, std::size_t end) {
      for (std::size_t point = begin; point < end; ++point)
        for (std::uint32_t i = start_[point]; i < start_[point + 1]; ++i) {
          const std::uint32_t c = around_[i];
          if (c % 3 != 0 && turns(c / 3)) around_[i] = c % 3 == 1 ? c + 1 : c - 1;
        }
    });
  }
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

  // Each corner's normal: the file's, or the normalised sum of the normals
  // of the faces around its point within the crease angle of its own face.
  // Made where it is needed (twice for the points' corners: to compare
  // them, then for the vertices) instead of kept for every corner, which
  // would be the largest array of a welding.
  UnsetArray<FaceNormal> face(givenNormals ? 0 : corners / 3);
  if (!givenNormals) {
    InRanges(corners / 3, [&](std::size_t begin, std::size_t end) {
      for (std::size_t t = begin; t < end; ++t) {
        const float *a = p + 3 * tri[3 * t], *b = p + 3 * tri[3 * t + 1], *c = p + 3 * tri[3 * t + 2];
        const Vec n = Unit(Cross(Sub(b, a), Sub(c, a)));
        face[t] = {n, Length(n)};
      }
    });
  }
  // A corner's normal, alone (the same as the one pointNormals below makes
  // among the others at its point).
  const float limit = std::cos(creaseDegrees * static_cast<float>(M_PI) / 180.0f);
  const auto givenNormal = [&](std::uint32_t c) {
    const float* n = &soup.normals[3 * tri[c]];
    return Vec{n[0], n[1], n[2]};
  };
  const auto normalOf = [&](std::uint32_t c) {
    if (givenNormals) return givenNormal(c);
    const std::uint32_t first = start_[PointOf(c)];
    return CreaseNormal(face[c / 3], start_[PointOf(c) + 1] - first,
                        [&](std::uint32_t k) -> const FaceNormal& { return face[around_[first + k] / 3]; }, limit);
  };
  // The normals of the corners at one point, in the order of its list:
  // the point's faces are read once, and each corner's normal summed from
  // them.
  const auto pointNormals = [&](std::size_t point, std::vector<FaceNormal>* faces, std::vector<Vec>* normals) {
    const std::uint32_t first = start_[point], count = start_[point + 1] - first;
    normals->resize(count);
    if (givenNormals) {
      for (std::uint32_t i = 0; i < count; ++i) (*normals)[i] = givenNormal(around_[first + i]);
      return;
    }
    faces->resize(count);
    for (std::uint32_t i = 0; i < count; ++i) (*faces)[i] = face[around_[first + i] / 3];
    for (std::uint32_t i = 0; i < count; ++i)
      (*normals)[i] = CreaseNormal((*faces)[i], count, [&](std::uint32_t k) -> const FaceNormal& { return (*faces)[k]; }, limit);
  };

  // Corners alike in every respect become one vertex. Only corners at one
  // point can be alike, and a point has a few: each corner is compared
  // with the earlier ones of its point (its list is in corner order), on
  // several threads, which gives every corner the first corner like it.
  const float* uv = soup.texCoords.data();
  const unsigned char* rgba = soup.colours.data();
  const auto sameNormal = [](const Vec& a, const Vec& b) {
    return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z);
  };
  const auto alike = [&](std::uint32_t c, std::uint32_t d) {
    const std::uint32_t v = tri[c], w = tri[d];
    if (withUv && (Bits(uv[2 * v]) != Bits(uv[2 * w]) || Bits(uv[2 * v + 1]) != Bits(uv[2 * w + 1]))) return false;
    return !withColours || std::memcmp(rgba + 4 * v, rgba + 4 * w, 4) == 0;
  };
  std::vector<std::uint32_t>& vertex = mesh->indices;
  ReserveLarge(&vertex, corners);
  vertex.resize(corners);
  InRanges(points_, [&](std::size_t begin, std::size_t end) {
    std::vector<FaceNormal> faces;
    std::vector<Vec> normals;
    for (std::size_t point = begin; point < end; ++point) {
      pointNormals(point, &faces, &normals);
      const std::uint32_t first = start_[point], count = start_[point + 1] - first;
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t c = around_[first + i];
        vertex[c] = c;
        for (std::uint32_t j = 0; j < i; ++j) {
          const std::uint32_t d = around_[first + j];
          if (vertex[d] == d && sameNormal(normals[i], normals[j]) && alike(c, d)) {
            vertex[c] = d;
            break;
          }
        }
      }
    }
  });
  LargeVector<std::uint32_t> firstCorner;
  ReserveLarge(&firstCorner, corners / 2);
  for (std::size_t c = 0; c < corners; ++c)
    if (vertex[c] == c) firstCorner.push_back(static_cast<std::uint32_t>(c));
  Number(&vertex);

  const std::size_t count = firstCorner.size();
  ReserveLarge(&mesh->vertices, 3 * count);
  ReserveLarge(&mesh->normals, 3 * count);
  mesh->vertices.resize(3 * count);
  mesh->normals.resize(3 * count);
  mesh->texCoords.assign(withUv ? 2 * count : 0, 0.0f);
  mesh->colours.assign(withColours ? 4 * count : 0, 0);
  InRanges(count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint32_t c = firstCorner[i], v = tri[c];
      const Vec n = normalOf(c);
      std::copy_n(p + 3 * v, 3, &mesh->vertices[3 * i]);
      mesh->normals[3 * i] = n.x;
      mesh->normals[3 * i + 1] = n.y;
      mesh->normals[3 * i + 2] = n.z;
      if (withUv) std::copy_n(uv + 2 * v, 2, &mesh->texCoords[2 * i]);
      if (withColours) std::copy_n(rgba + 4 * v, 4, &mesh->colours[4 * i]);
    }
  });
}

}  // namespace kelta
