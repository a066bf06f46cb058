#pragma once
#include "networks/TChatSource.h"

#include <vector>

class TFeedReading;
struct TIrcMessage;

// What a line of the chat service means for the rundown: PRIVMSG a message item (an ACTION shown as
// its text), CLEARMSG the removal of one message, CLEARCHAT of one user's messages or, without a
// user, of the whole chat. Other commands add nothing. Authors are keyed by login.
void ReadTwitchMessage(const TIrcMessage& Message, TFeedReading& Reading, std::vector<TChatEvent>& Events);
