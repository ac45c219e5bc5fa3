// The door's message and settings tables, built once at start-up.
#include <string>

#include "door/door.h"
#include "door/text.h"

namespace door {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr char kSquare = '\xfe';  // the small square of code page 437

std::string TrimBoth(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

DoorTables BuildDoorTables(const CallerFacts& facts, const ColourCodes& c) {
  DoorTables t;
  auto& m = t.messages;
  const std::string name = facts.nameAsGiven ? facts.name : ProperName(TrimBoth(facts.name));
  const std::string nl = kCrLf;
  m[1] = nl + nl + c.reset + c.bold + c.green + "Sysop Chat Mode Entered...";
  m[2] = c.yellow + kSquare + " ESC to End Chat Mode" + nl;
  m[3] = nl + c.green + "Hello " + name + ", this is the Sysop." + nl;
  m[4] = c.cyan;
  m[5] = c.magenta;
  m[6] = c.green + nl + nl + "Sysop Chat Mode Ended." + nl;
  m[7] = c.red + nl + nl + "**** Warning - User inactivity timeout in 30 seconds.";
  m[8] = c.red + nl + "**** User inactivity timeout, Hanging Up..." + c.reset;
  m[9] = "ERROR: ";
  m[10] = c.reset + "\f" + "Press S to Stop or P to Pause" + nl;
  m[11] = c.reset + "\f" + "Press P to Pause" + nl;
  m[12] = "P";
  m[13] = "S";
  m[14] = " Hanging Up...";
  m[15] = "No Carrier, Communication Lost.";
  m[16] = nl + nl + "Data file not found." + nl;
  m[17] = "  Returning to BBS...";
  m[18] = "Exceeded  ";
  m[19] = c.red + nl + nl + "**** Time Limit Exceeded. Call Back Tomorrow ****" + nl + nl;
  m[20] = c.bold + c.green + "More " + c.yellow + "Y" + c.green + "/" + c.yellow + "N" + c.green + " ? ";
  m[21] = "Y";
  m[22] = "N";
  m[23] = c.reset + std::string(12, '\b');
  m[24] = std::string(" ") + kSquare + " Press [Esc] to Quit";
  m[25] = "Paused   ";
  m[26] = nl + c.red + "The Sysop has shelled to DOS...";
  m[27] = c.reset + "DOS Shell Function:" + nl + nl + "Type <EXIT> to Return to DOOR";
  m[28] = c.bold + c.green + nl + "The Sysop has Returned from DOS, Thanks for Waiting!";
  m[29] = c.red + nl + "**** Warning: Less than 2 minutes remaining this call." + nl;
  m[30] = name;
  m[31] = facts.location;
  m[32] = facts.speed;
  m[33] = facts.port;
  m[34] = facts.graphics;
  m[35] = facts.minutes;
  m[36] = "Local Mode";
  m[37] = " min. ";

  auto& s = t.settings;
  s[1] = 55;   // ticks DTR stays low in a hang-up
  s[2] = 15;   // longest PageFile pause, clock seconds
  s[3] = 120;  // inactivity limit, clock seconds
  s[4] = 18;   // ticks to wait after carrier loss
  s[5] = 72;   // ticks to wait after "Data file not found."
  s[6] = 24;   // last row of the local text window, PageFile page length
  s[7] = 1;    // carrier watch on
  s[8] = 27;   // status area attribute: bright cyan on blue
  s[9] = 1;    // call clock running
  s[10] = 0;   // minutes saved while the clock is frozen
  s[11] = 5;   // local row for the cursor before the sysop's shell
  s[12] = 1;   // ALT-R and ALT-X enabled
  s[13] = 120; // low-time warning threshold, clock seconds
  s[14] = 1;   // sysop's time keys enabled
  s[15] = 0;   // restart-inactivity request
  s[16] = 0;   // chat in progress
  s[17] = 1;   // status line shown
  s[18] = 42;  // column of the speed text
  return t;
}

}  // namespace door
