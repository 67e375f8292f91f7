// The four-character month names of the information line and the printed
// page header.
#pragma once

namespace browser {

inline constexpr const char* monthNames[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May ", "June",
                                               "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

}  // namespace browser
