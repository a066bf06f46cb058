#pragma once
// Post texts measured against the demo project's scenes.
#include <QString>

namespace gvtest {

// One line in the lower third.
inline const QString kShortPost = QStringLiteral("What a night at the harbour!");
// More lines than the lower third's text box holds (4), and than the full screen's.
inline const QString kLongPost = QStringLiteral(
    "What a night at the harbour! The whole city came out to watch the lights, and we stayed until "
    "the very last boat had gone home. Thank you to everyone who made it happen, from the crews to "
    "the musicians, the volunteers and the people selling hot chocolate on the quay.");
// U+1F9D1 is in none of the demo's fonts.
inline const QString kEmojiPost = QStringLiteral("Best seat in the house \U0001F9D1 see you all next year");

} // namespace gvtest
