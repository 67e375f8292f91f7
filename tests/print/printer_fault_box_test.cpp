// The box that says what the printer did not print.
#include <gtest/gtest.h>

#include <string>

#include "print/printer.h"
#include "support/test_machine.h"

namespace {

using namespace qmtest;

class PrinterFaultBox : public BareMachineTest {};

TEST_F(PrinterFaultBox, ALongReasonWrapsOverMoreRowsAndKeepsItsEnd) {
    // The box has 66 text columns. The directory takes 21, so 45 of the 60 p's fit on the first
    // row and the other 15 lead the second, ahead of the file name and the reason.
    const std::string path = "/var/spool/quillmark/" + std::string(60, 'p') + "/lpt.fifo";
    platform::dosPrinterWrite(0x0C);
    m.refuseNextPrnJob = path + ": Broken pipe (70000 bytes not printed)";
    std::string box;
    // The picture is taken from inside showPrinterFault, before Enter is delivered, while the box
    // is still up. Row 9, column 5, 7 rows of 70 columns is exactly the frame compared below.
    m.then([&] { box = screenText(9, 5, 7, 70); }).pushKey(platform::keys::enter);
    EXPECT_TRUE(print::showPrinterFault());
    EXPECT_EQ(box,
              "╔════════════════════════════════════════════════════════════════════╗\n"
              "║ PRINTER ERROR!  The printout was NOT printed:                      ║\n"
              "║ /var/spool/quillmark/ppppppppppppppppppppppppppppppppppppppppppppp ║\n"
              "║ ppppppppppppppp/lpt.fifo: Broken pipe (70000 bytes not printed)    ║\n"
              "║                                                                    ║\n"
              "║ Press a key                                                        ║\n"
              "╚════════════════════════════════════════════════════════════════════╝");
}

}  // namespace
