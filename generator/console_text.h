// Box-drawing text shared by the console report's sections.
#pragma once

// 75 double-line box characters and a line end.
constexpr const char kDoubleRule[] =
    "═══════════════════════════════════════════════════════════════════════════\n";
// 75 thin box characters and a line end.
constexpr const char kThinRule[] =
    "───────────────────────────────────────────────────────────────────────────\n";
