// The message texts of the statuses the loopback server answers with. As a
// platform server does, a status carries its own text, saying what went
// wrong; the appended text names what it went wrong with (a form, an entry
// id, a field id).
#pragma once

#include <cstdint>

namespace kq::test {

inline const char *ServerMessageText(int32_t number) {
  switch (number) {
    case 8:
      return "An object of that name or id exists already";
    case 302:
      return "Entry does not exist";
    case 303:
      return "Form does not exist on the server";
    case 314:
      return "Field does not exist on the form";
    case 343:
      return "View does not exist on the form";
    case 382:
      return "Entry id is in use already";
    case 8007:
      return "Workflow object does not exist";
    case 9101:
      return "No transfer with that id is open";
    case 9102:
      return "Import text not understood";
    default:
      return "Request refused";
  }
}

}  // namespace kq::test
