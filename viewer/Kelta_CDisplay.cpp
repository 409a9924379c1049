// Kelta_CDisplay: reading a display description file and the desktop
// display.
//
// nlohmann-json parses the text; its values carry no positions, so the
// line of every field is taken from a light scan of the same text that
// follows the nesting of objects and arrays and notes the line where each
// key and each array element starts ("screens[1].upperLeft" -> 14). The
// scan runs only on text the parser accepted, so it needs no error
// handling of its own.
#include "Kelta_CDisplay.h"

#include "internal/RoomMath.h"
#include "internal/TextFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>

namespace {

using Json = nlohmann::json;

// Turns the JSON text of a display description into a Kelta_CDisplay, or into one error message
// that names the file, line and field. Load reads the file and hands its text to Parse, where a
// Reader parses it and maps field paths to lines before ReadDisplay and ReadScreen check the
// values. Every check reports through Reader::Fail, whose false result travels straight back up to
// Parse, so the first problem ends the reading. Desktop builds a one-screen display without any
// JSON, from sizes such as those ParseDesktop extracts, and FixedHead derives a viewer's pose from
// a finished display.
constexpr double kDefaultViewingDistance = 0.6;  // metres in front of the first screen
constexpr int kDefaultWindowRows = 720;
constexpr double kMaxCoordinate = 1e4;  // metres

// The root's path is empty, so its members are named "ipd" rather than ".ipd".
std::string Join(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

std::string Element(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

// The line of each key and array element of `text` (valid JSON), by path.
std::map<std::string, int> FieldLines(const std::string& text) {
  // One open object or array. `index` counts in arrays; `expectKey` and `key` serve objects, where
  // a string can be either a key or a value.
  struct Frame {
    bool object = false;
    std::string path;
    std::size_t index = 0;
    bool expectKey = true;
    std::string key;
  };
  std::map<std::string, int> lines;
  std::vector<Frame> stack;
  int line = 1;
  // The path of the value about to start, built from the innermost open container; the outermost
  // value has the empty path.
  auto valuePath = [&stack]() -> std::string {
    if (stack.empty()) return "";
    const Frame& f = stack.back();
    return f.object ? Join(f.path, f.key) : Element(f.path, f.index);
  };
  // Only array elements are noted here, since a member of an object already has the line of its
  // key.
  auto noteValue = [&]() {
    if (!stack.empty() && !stack.back().object) lines.emplace(valuePath(), line);
  };
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
    } else if (c == '"') {
      const int startLine = line;
      std::string s;
      for (++i; i < n && text[i] != '"'; ++i) {
        // Stepping over the backslash keeps an escaped quote from ending the string early, which
        // would throw off the tracking of everything after it.
        if (text[i] == '\\' && i + 1 < n) ++i;
        s += text[i];
      }
      if (!stack.empty() && stack.back().object && stack.back().expectKey) {
        Frame& f = stack.back();
        f.key = s;
        f.expectKey = false;
        // Assignment lets a repeated key take its last line, in step with nlohmann-json, which
        // keeps the last value.
        lines[Join(f.path, s)] = startLine;
      } else {
        noteValue();
      }
    } else if (c == '{' || c == '[') {
      const std::string path = valuePath();
      // emplace leaves an existing entry alone, so a container whose bracket stands on the line
      // below its key keeps the key's line. The root and containers inside arrays get their first
      // entry here.
      lines.emplace(path, line);
      Frame frame;
      frame.object = c == '{';
      frame.path = path;
      stack.push_back(frame);
    } else if (c == '}' || c == ']') {
      if (!stack.empty()) stack.pop_back();
    } else if (c == ',') {
      if (stack.empty()) continue;
      if (stack.back().object) stack.back().expectKey = true;
      else ++stack.back().index;
    } else if (c != ':' && !std::isspace(static_cast<unsigned char>(c))) {
      // The loop below then skips the rest of the token, so that its remaining characters are not
      // taken for new values.
      noteValue();  // a number, true, false or null
      while (i + 1 < n && std::strchr(",]}: \t\r\n", text[i + 1]) == nullptr) ++i;
    }
  }
  return lines;
}

// Finds where the parser stopped on text it refused.
struct ErrorPosition : nlohmann::json_sax<Json> {
  std::size_t position = 0;
  std::string message;
  // Every event handler returns true because false would stop the parser before it reaches the
  // error.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& e) override {
    position = at;
    // nlohmann's text reads "[json.exception.parse_error.101] parse error at
    // line L, column C: syntax error while ...": keep what follows the
    // position, which the message gives in our own form.
    message = e.what();
    const std::size_t colon = message.find(": ");
    if (colon != std::string::npos) message = message.substr(colon + 2);
    return false;
  }
};

// The reader of one file: the parsed value, the fields' lines and the one
// error.
class Reader {
public:
  // The text is held by reference and must outlive the reader; the name is the reader's own.
  Reader(const std::string& text, std::string name) : text_(text), name_(std::move(name)) {}

  bool Parse(Json* root) {
    *root = Json::parse(text_, nullptr, false);
    // With exceptions turned off, refused text yields a discarded value that carries no reason. A
    // second pass through ErrorPosition therefore fetches the position and the message.
    if (root->is_discarded()) {
      ErrorPosition where;
      Json::sax_parse(text_, &where);
      const std::size_t end = std::min(where.position, text_.size());
      const int line = 1 + static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<long>(end), '\n'));
      error_ = name_ + ":" + std::to_string(line) + ": (syntax): " + where.message;
      return false;
    }
    lines_ = FieldLines(text_);
    return true;
  }

  // Records the first error: "FILE:LINE: FIELD: what". A field that is
  // missing takes the line of the object that should hold it.
  bool Fail(const std::string& field, const std::string& what) {
    // Later errors are dropped, and the result is false either way, so that callers can write
    // "return reader.Fail(...)".
    if (!error_.empty()) return false;
    std::string path = field;
    auto found = lines_.find(path);
    // Cuts one step off the path until a known one remains: a missing "screens[1].viewport" is
    // looked up next as "screens[1]", the object that lacks it. A missing top-level key ends at
    // the empty path, the root.
    while (found == lines_.end() && !path.empty()) {
      const std::size_t cut = path.find_last_of(".[");
      path = cut == std::string::npos ? "" : path.substr(0, cut);
      found = lines_.find(path);
    }
    const int line = found == lines_.end() ? 1 : found->second;
    error_ = name_ + ":" + std::to_string(line) + ": " + (field.empty() ? "(file)" : field) + ": " + what;
    return false;
  }

  const std::string& Error() const { return error_; }

  bool Object(const Json& value, const std::string& path) {
    return value.is_object() || Fail(path, "must be an object {...}");
  }

  // Refuses keys of `object` outside `known`.
  bool OnlyKeys(const Json& object, const std::string& path, std::initializer_list<const char*> known) {
    // nlohmann-json keeps an object's keys sorted, so of several unknown keys the alphabetically
    // first is reported, not the first in the file.
    for (auto it = object.begin(); it != object.end(); ++it) {
      const bool ok = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
      if (ok) continue;
      std::string list;
      for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      return Fail(Join(path, it.key()), "unknown key (known here: " + list + ")");
    }
    return true;
  }

  // Integers count as numbers too. *out is written before the finite check, so it means nothing
  // after a false result.
  bool Number(const Json& value, const std::string& path, double* out) {
    if (!value.is_number()) return Fail(path, "must be a number");
    *out = value.get<double>();
    return std::isfinite(*out) || Fail(path, "must be a finite number");
  }

  // A point within kMaxCoordinate of the room's origin, so that its
  // differences and products stay finite.
  bool Point(const Json& value, const std::string& path, XYZ* out) {
    // The type test must come first, because get<double>() throws on a value that is not a number.
    // The limit is inclusive: 10000 passes and 10000.5 does not.
    const auto near = [](const Json& v) { return v.is_number() && std::fabs(v.get<double>()) <= kMaxCoordinate; };
    if (!value.is_array() || value.size() != 3 || !std::all_of(value.begin(), value.end(), near))
      return Fail(path, "must be a point [x, y, z] in metres, each within 10 km of the room's origin");
    *out = XYZ{value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
    return true;
  }

  // An array of `count` integers, each >= `least`.
  bool Integers(const Json& value, const std::string& path, std::size_t count, int least, int* out,
                const char* form) {
    // The exact size is settled before the loop, so that `out` needs room for just `count`
    // numbers.
    bool ok = value.is_array() && value.size() == count;
    for (std::size_t i = 0; ok && i < count; ++i) {
      // A number written as 800.0 is refused, being no JSON integer to the parser. The ceiling of
      // 1048576 lets two such values be added without overflowing an int.
      ok = value[i].is_number_integer() && value[i].get<long long>() >= least && value[i].get<long long>() <= 1 << 20;
      if (ok) out[i] = static_cast<int>(value[i].get<long long>());
    }
    return ok || Fail(path, std::string("must be ") + form);
  }

  // The member `key` of `object` if it is there: true and *value set, or
  // false (with an error when `required`).
  bool Member(const Json& object, const std::string& path, const char* key, bool required, const Json** value) {
    // *value points into the parsed tree, so it is valid only as long as the root value lives. It
    // is left unchanged when the key is absent.
    const auto it = object.find(key);
    if (it == object.end()) {
      if (required) Fail(Join(path, key), "missing");
      return false;
    }
    *value = &*it;
    return true;
  }

private:
  const std::string& text_;
  std::string name_;
  std::map<std::string, int> lines_;
  // Empty as long as nothing has failed; Fail relies on this to keep the first error.
  std::string error_;
};

// The three corners must span a rectangle: not on one line, and at a right
// angle to within a degree (a measured screen is rarely exactly square; its
// up axis is squared to the right one).
bool CheckCorners(Reader& reader, const Kelta_CScreen& s, const std::string& path) {
  using namespace kelta::room;
  // The bottom and left edges, both starting at lowerLeft.
  const XYZ u = Sub(s.lowerRight, s.lowerLeft), v = Sub(s.upperLeft, s.lowerLeft);
  const double lu = Length(u), lv = Length(v);
  // The cross product's length over the product of the edge lengths is the sine of the angle
  // between them. A zero edge gives 0 here instead of a division by zero.
  const double sine = lu > 0 && lv > 0 ? Length(Cross(u, v)) / (lu * lv) : 0;
  // Edges must be at least 0.1 mm long. The negated comparisons also refuse a NaN, which a plain
  // "<" would let through.
  if (!(lu >= 1e-4) || !(lv >= 1e-4) || !(sine >= 1e-6))
    return reader.Fail(path, "lowerLeft, lowerRight and upperLeft lie on one line: they span no screen");
  const double cosine = Dot(u, v) / (lu * lv);
  // An angle one degree off square has a cosine of sin(1 degree), about 0.0175, in size. Edges at
  // 89.5 degrees give 0.0087 and pass; at 88 degrees they give 0.0349 and fail.
  if (std::fabs(cosine) > std::sin(1.0 / kDegreesPerRadian)) {
    char what[160];
    std::snprintf(what, sizeof what,
                  "the edges from lowerLeft to lowerRight and to upperLeft meet at %.1f degrees, not 90",
                  std::acos(cosine) * kDegreesPerRadian);
    return reader.Fail(path, what);
  }
  return true;
}

// "rank" or "host": which process of a cluster job draws the screen.
bool ReadDrawnBy(Reader& reader, const Json& value, const std::string& path, Kelta_CScreen* s) {
  const Json* rank = nullptr;
  const Json* host = nullptr;
  // Both keys are optional, and with neither present the screen keeps its default rank and host.
  const bool byRank = reader.Member(value, path, "rank", false, &rank);
  const bool byHost = reader.Member(value, path, "host", false, &host);
  if (byRank && byHost) return reader.Fail(Join(path, "host"), "give either \"rank\" or \"host\", not both");
  if (byRank) {
    // The range is checked as long long, so the later conversion to int cannot lose anything.
    if (!rank->is_number_integer() || rank->get<long long>() < 0 || rank->get<long long>() > 1000000)
      return reader.Fail(Join(path, "rank"), "must be a process number from 0");
    s->rank = rank->get<int>();
  }
  if (byHost) {
    if (!host->is_string() || host->get<std::string>().empty())
      return reader.Fail(Join(path, "host"), "must be a host name");
    s->host = host->get<std::string>();
  }
  return true;
}

bool ReadScreen(Reader& reader, const Json& value, const std::string& path, std::size_t index,
                Kelta_CDisplay::Layout layout, Kelta_CScreen* s) {
  if (!reader.Object(value, path) ||
      !reader.OnlyKeys(value, path,
                       {"name", "lowerLeft", "lowerRight", "upperLeft", "pixels", "viewport", "rank", "host"}))
    return false;
  const Json* v = nullptr;
  // Default names count from 1 while error paths count from 0: the screen at "screens[0]" is
  // called "screen 1".
  s->name = "screen " + std::to_string(index + 1);
  if (reader.Member(value, path, "name", false, &v)) {
    if (!v->is_string()) return reader.Fail(Join(path, "name"), "must be a string");
    s->name = v->get<std::string>();
  }
  if (!ReadDrawnBy(reader, value, path, s)) return false;
  const std::pair<const char*, XYZ*> corners[] = {
      {"lowerLeft", &s->lowerLeft}, {"lowerRight", &s->lowerRight}, {"upperLeft", &s->upperLeft}};
  for (const auto& [key, corner] : corners)
    if (!reader.Member(value, path, key, true, &v) || !reader.Point(*v, Join(path, key), corner)) return false;
  // This must precede the default pixel size below, which divides by the screen's height.
  if (!CheckCorners(reader, *s, path)) return false;

  int numbers[4] = {0, 0, 0, 0};
  // Here the viewport alone gives the size, so "pixels" is refused rather than ignored.
  if (layout == Kelta_CDisplay::VIEWPORTS) {
    if (reader.Member(value, path, "pixels", false, &v))
      return reader.Fail(Join(path, "pixels"), "a viewport's size is its \"viewport\" (layout \"viewports\")");
    if (!reader.Member(value, path, "viewport", true, &v) ||
        !reader.Integers(*v, Join(path, "viewport"), 4, 0, numbers, "[x, y, width, height] in pixels, width and height >= 1"))
      return false;
    // Integers applies one lower bound to all four numbers, and x and y may be 0, so the stricter
    // bound on width and height is checked separately.
    if (numbers[2] < 1 || numbers[3] < 1)
      return reader.Fail(Join(path, "viewport"), "width and height must be at least 1 pixel");
    s->pixels = Kelta_CPixels{numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
  }
  if (reader.Member(value, path, "viewport", false, &v))
    return reader.Fail(Join(path, "viewport"), "viewports need \"layout\": \"viewports\"");
  if (reader.Member(value, path, "pixels", false, &v)) {
    if (!reader.Integers(*v, Join(path, "pixels"), 2, 1, numbers, "[width, height] in pixels, each >= 1"))
      return false;
  } else {
    numbers[1] = kDefaultWindowRows;
    // The width follows from the screen's proportions: 1.6 m by 0.9 m gives 720 * 1.6 / 0.9 = 1280
    // pixels. A very narrow screen could round to 0, hence the minimum of 1.
    numbers[0] = std::max(1, static_cast<int>(std::lround(kDefaultWindowRows * s->Width() / s->Height())));
  }
  s->pixels = Kelta_CPixels{0, 0, numbers[0], numbers[1]};
  return true;
}

// The order matters: the layout decides what "window" and each screen may contain, and the first
// screen supplies the defaults for the head and the model. *d may be half filled on failure.
bool ReadDisplay(Reader& reader, const Json& root, Kelta_CDisplay* d) {
  if (!reader.Object(root, "") ||
      !reader.OnlyKeys(root, "", {"ipd", "head", "model", "layout", "window", "screens"}))
    return false;
  const Json* v = nullptr;
  if (reader.Member(root, "", "ipd", false, &v)) {
    if (!reader.Number(*v, "ipd", &d->ipd)) return false;
    if (d->ipd < 0) return reader.Fail("ipd", "must not be negative (metres between the eyes, e.g. 0.063)");
    // An eye distance of 63, meant as millimetres, is caught here; 0.5 itself still passes.
    if (d->ipd > 0.5) return reader.Fail("ipd", "looks like millimetres: the file gives metres (e.g. 0.063)");
  }
  if (reader.Member(root, "", "layout", false, &v)) {
    // A value that is not a string becomes the empty string, which matches neither layout and so
    // gets the same error.
    const std::string layout = v->is_string() ? v->get<std::string>() : "";
    if (layout == "windows") d->layout = Kelta_CDisplay::WINDOWS;
    else if (layout == "viewports") d->layout = Kelta_CDisplay::VIEWPORTS;
    else return reader.Fail("layout", "must be \"windows\" or \"viewports\"");
  }
  int window[2] = {0, 0};
  if (d->layout == Kelta_CDisplay::VIEWPORTS) {
    if (!reader.Member(root, "", "window", true, &v) ||
        !reader.Integers(*v, "window", 2, 1, window, "[width, height] in pixels, each >= 1"))
      return false;
  } else if (reader.Member(root, "", "window", false, &v)) {
    return reader.Fail("window", "one window for all screens needs \"layout\": \"viewports\"");
  }
  // Both stay 0 in the "windows" layout, which has no common window.
  d->windowWidth = window[0];
  d->windowHeight = window[1];

  if (!reader.Member(root, "", "screens", true, &v)) return false;
  // The check for an empty list is what makes front() below valid.
  if (!v->is_array() || v->empty()) return reader.Fail("screens", "must be a list of at least one screen [{...}]");
  for (std::size_t i = 0; i < v->size(); ++i) {
    Kelta_CScreen s;
    const std::string path = Element("screens", i);
    if (!ReadScreen(reader, (*v)[i], path, i, d->layout, &s)) return false;
    const Kelta_CPixels& p = s.pixels;
    // Touching the edge is allowed: in a window 1920 wide, x 960 with width 960 fits, and width
    // 961 does not.
    if (d->layout == Kelta_CDisplay::VIEWPORTS && (p.x + p.width > d->windowWidth || p.y + p.height > d->windowHeight))
      return reader.Fail(Join(path, "viewport"), "reaches outside the window");
    d->screens.push_back(s);
  }

  const Kelta_CScreen& first = d->screens.front();
  const XYZ centre = first.Centre(), normal = first.Normal();
  // The default head stands straight in front of the first screen's centre, at the default viewing
  // distance along its normal.
  d->head = XYZ{centre.x + kDefaultViewingDistance * normal.x, centre.y + kDefaultViewingDistance * normal.y,
                centre.z + kDefaultViewingDistance * normal.z};
  if (reader.Member(root, "", "head", false, &v) && !reader.Point(*v, "head", &d->head)) return false;
  // Runs after the file's own head has replaced the default, so either one must pass for every
  // screen. A head exactly in a screen's plane has distance 0 and is refused.
  for (const Kelta_CScreen& s : d->screens)
    if (!(s.DistanceInFront(d->head) > 0))
      return reader.Fail("head", "is not in front of screen \"" + s.name + "\": its eyes cannot see it");

  // The default model sits at the first screen's centre with half its shorter side as size: 0.6 m
  // by 0.34 m gives 0.17. "centre" and "size" can each be overridden alone.
  d->modelCentre = centre;
  d->modelSize = std::min(first.Width(), first.Height()) / 2;
  if (reader.Member(root, "", "model", false, &v)) {
    if (!reader.Object(*v, "model") || !reader.OnlyKeys(*v, "model", {"centre", "size"})) return false;
    const Json* m = nullptr;
    if (reader.Member(*v, "model", "centre", false, &m) && !reader.Point(*m, "model.centre", &d->modelCentre))
      return false;
    if (reader.Member(*v, "model", "size", false, &m)) {
      if (!reader.Number(*m, "model.size", &d->modelSize)) return false;
      if (!(d->modelSize > 0)) return reader.Fail("model.size", "must be above 0 (metres across)");
    }
  }
  return true;
}

// The unit quaternion of the rotation whose columns are the axes x, y, z.
void QuaternionOfAxes(const XYZ& x, const XYZ& y, const XYZ& z, double q[4]) {
  // The axes must be perpendicular unit vectors. Each branch takes the root for a component that
  // is large enough to divide by, since a divisor near 0 would ruin the other three. Unturned axes
  // have trace 3, so s is 4 and q is (1, 0, 0, 0), with the scalar part first.
  const double trace = x.x + y.y + z.z;
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q[0] = s / 4;
    q[1] = (y.z - z.y) / s;
    q[2] = (z.x - x.z) / s;
    q[3] = (x.y - y.x) / s;
  } else if (x.x > y.y && x.x > z.z) {
    // A half turn about x has the diagonal 1, -1, -1 and trace -1: s is 2 * sqrt(4) = 4 and q
    // becomes (0, 1, 0, 0).
    const double s = 2 * std::sqrt(1 + x.x - y.y - z.z);
    q[0] = (y.z - z.y) / s;
    q[1] = s / 4;
    q[2] = (y.x + x.y) / s;
    q[3] = (z.x + x.z) / s;
  } else if (y.y > z.z) {
    const double s = 2 * std::sqrt(1 + y.y - x.x - z.z);
    q[0] = (z.x - x.z) / s;
    q[1] = (y.x + x.y) / s;
    q[2] = s / 4;
    q[3] = (z.y + y.z) / s;
  } else {
    // Reached when z.z is the largest diagonal entry or ties for it, as in a half turn about z,
    // which gives q[3] = 1.
    const double s = 2 * std::sqrt(1 + z.z - x.x - y.y);
    q[0] = (x.y - y.x) / s;
    q[1] = (z.x + x.z) / s;
    q[2] = (z.y + y.z) / s;
    q[3] = s / 4;
  }
}

}  // namespace

int Kelta_CDisplay::Parse(const std::string& text, const std::string& name, Kelta_CDisplay* display,
                          std::string* error) {
  Reader reader(text, name);
  Json root;
  // Reading goes into a local display, so the caller's one is unchanged on failure. `error` may be
  // null.
  Kelta_CDisplay d;
  if (!reader.Parse(&root) || !ReadDisplay(reader, root, &d)) {
    if (error) *error = reader.Error();
    return 0;
  }
  *display = d;
  return 1;
}

int Kelta_CDisplay::Load(const char* path, Kelta_CDisplay* display, std::string* error) {
  std::string text;
  if (!kelta::ReadTextFile(path, &text)) {
    if (error) *error = std::string(path ? path : "(null)") + ":0: (file): cannot be read";
    return 0;
  }
  return Parse(text, path, display, error);
}

Kelta_CDisplay Kelta_CDisplay::Desktop(double widthM, double heightM, int pixelWidth, int pixelHeight) {
  Kelta_CDisplay d;
  Kelta_CScreen s;
  s.name = "desktop";
  // The screen is centred on the origin in the plane z = 0, and the head below is placed on the +z
  // side of it.
  s.lowerLeft = XYZ{-widthM / 2, -heightM / 2, 0};
  s.lowerRight = XYZ{widthM / 2, -heightM / 2, 0};
  s.upperLeft = XYZ{-widthM / 2, heightM / 2, 0};
  // A pixel size of 0 or less becomes 1, so the viewport is never empty.
  s.pixels = Kelta_CPixels{0, 0, std::max(pixelWidth, 1), std::max(pixelHeight, 1)};
  d.screens.push_back(s);
  d.head = XYZ{0, 0, kDefaultViewingDistance};
  d.modelCentre = XYZ{0, 0, 0};
  d.modelSize = std::min(widthM, heightM) / 2;
  return d;
}

// "desktop:600x340mm" gives 0.6 and 0.34 metres. On any mismatch the result is 0 and both outputs
// are left alone.
int Kelta_CDisplay::ParseDesktop(const char* text, double* widthM, double* heightM) {
  if (!text || std::strncmp(text, "desktop:", 8) != 0) return 0;
  double w = 0, h = 0;
  char tail[8] = "";
  int used = 0;
  // %n is not counted in sscanf's result, so 3 means both numbers and the unit were read and
  // `used` is set. The character after them must end the text, which refuses anything trailing.
  // %lf also accepts "inf" and "nan", hence the finite tests.
  if (std::sscanf(text + 8, "%lfx%lf%7[a-z]%n", &w, &h, tail, &used) != 3 || text[8 + used] != '\0' ||
      std::strcmp(tail, "mm") != 0 || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
    return 0;
  *widthM = w / 1000;
  *heightM = h / 1000;
  return 1;
}

Kelta_CPose Kelta_CDisplay::FixedHead() const {
  Kelta_CPose pose;
  pose.position = head;
  // With no screens the pose keeps its default orientation. Otherwise the head takes the first
  // screen's axes, so its own z axis points along the normal, away from the screen, and it looks
  // straight at it.
  if (!screens.empty()) {
    const Kelta_CScreen& s = screens.front();
    QuaternionOfAxes(s.Right(), s.Up(), s.Normal(), pose.orientation);
  }
  return pose;
}
