/*
 * Turns a script file into a Script, starting from the defaults and changing only what the
 * directives name. ReadScript passes the file line by line to ReadLine, which picks the directive
 * by its first word and hands "at" lines to ReadTimed for the frame, the kind and that kind's own
 * fields. Each reader answers false for a line it cannot take. The first such line ends the
 * reading with its text in problem, while directives read before it stay in the result.
 */
#include "RuntimeScript.h"

#include <fstream>
#include <sstream>

namespace xrtest {

namespace {

bool ReadPose(std::istringstream& in, Pose6* pose) {
  return static_cast<bool>(in >> pose->x >> pose->y >> pose->z >> pose->yaw >> pose->pitch);
}

// A bad name still writes 0, so only the return value tells it from "left".
bool ReadHand(std::istringstream& in, int* hand) {
  std::string name;
  in >> name;
  *hand = name == "right" ? 1 : 0;
  return name == "left" || name == "right";
}

bool ReadTimed(std::istringstream& in, Event* e) {
  if (!(in >> e->frame >> e->what)) return false;
  if (e->what == "head") return ReadPose(in, &e->pose);
  if (e->what == "hand") return ReadHand(in, &e->hand) && ReadPose(in, &e->pose);
  if (e->what == "input") return ReadHand(in, &e->hand) && static_cast<bool>(in >> e->input >> e->value);
  return e->what == "exit" || e->what == "loss" || e->what == "instance-loss";
}

bool ReadLine(const std::string& line, Script* s) {
  std::istringstream in(line);
  std::string word;
  if (!(in >> word) || word[0] == '#') return true;
  if (word == "size") return static_cast<bool>(in >> s->width >> s->height) && s->width > 0 && s->height > 0;
  if (word == "ipd") return static_cast<bool>(in >> s->ipd);
  if (word == "eye-height") return static_cast<bool>(in >> s->eyeHeight);
  // The assignment yields false, so its negation reports the line as read.
  if (word == "no-stage") return !(s->stage = false);
  if (word == "no-opengl") return !(s->opengl = false);
  if (word == "period") return static_cast<bool>(in >> s->periodNs) && s->periodNs >= 0;
  if (word == "profile") return static_cast<bool>(in >> s->profile);
  if (word == "record") return static_cast<bool>(in >> s->record);
  if (word == "fail") {
    std::string function, result;
    if (!(in >> function >> result)) return false;
    s->failures[function] = result;
    return true;
  }
  if (word == "gl-min") {
    char dot = 0;
    return static_cast<bool>(in >> s->glMajor >> dot >> s->glMinor) && dot == '.';
  }
  if (word == "gl-needs") {
    std::string extension;
    if (!(in >> extension)) return false;
    s->glNeeds.push_back(extension);
    return true;
  }
  if (word == "dump") {
    long frame = 0;
    std::string prefix;
    if (!(in >> frame >> prefix)) return false;
    s->dumps[frame] = prefix;
    return true;
  }
  if (word == "at") {
    // Filled apart from the script, so a line that fails halfway adds no event.
    Event e;
    if (!ReadTimed(in, &e)) return false;
    s->events.push_back(e);
    return true;
  }
  return false;
}

}  // namespace

Script ReadScript(const std::string& path) {
  Script s;
  if (path.empty()) return s;
  std::ifstream file(path);
  if (!file) {
    s.problem = "cannot read the script " + path;
    return s;
  }
  std::string line;
  while (std::getline(file, line)) {
    if (!ReadLine(line, &s)) {
      s.problem = "bad script line: " + line;
      break;
    }
  }
  return s;
}

}  // namespace xrtest
