#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One answer of a poll: its text and the words the operator added for it (hashtags such as
// "#TeamRed"). Its number in the forms "1", "!1", "!vote 1" and its text always vote for it too.
struct TPollOption {
    QString Text;
    QStringList Words;
};

// Who voted: the network and the author's ID there (the screen name where the network gives none).
struct TPollVoter {
    QString Network;
    QString ID;
    // The handle the block list names the author by.
    QString Handle;

    QString Key() const { return Network + QChar(0x1f) + ID; }
};

// One option's standing.
struct TPollStanding {
    int Votes = 0;
    // Whole percent; the options' percents add up to 100 (largest remainder), all 0 without votes.
    int Percent = 0;
    // 1 for the most votes; options with equal votes share a rank (1, 2, 2, 4).
    int Rank = 1;
};

// The votes of one poll: one per voter, the first or the last one counting, each kept with the
// message that cast it so that a deleted message or a banned author takes it back. Texts are
// compared in the moderation's base form, which the caller brings them to. Not thread-safe.
class TPollCount {
public:
    enum TRule { vrFirstCounts, vrLastCounts };

    // Sets the options and their vote words (each brought to the base form by BaseForm); forgets every vote.
    void SetOptions(
        const QList<TPollOption>& Options, const std::function<QString(const QString&)>& BaseForm);
    void SetRule(TRule Value) { FRule = Value; }
    TRule Rule() const { return FRule; }
    int OptionCount() const { return int(FCounts.size()); }

    // The option (from 0) a message's base-form text votes for: the text is a vote word or starts
    // with one followed by a character that is no letter or digit ("10" never votes for "1"); the
    // longest word wins. -1 when it votes for none.
    int OptionFor(const QString& BaseText) const;

    struct TVote {
        int Option = 0;
        QString MessageKey;
        TPollVoter Voter;
    };
    // Counts Voter's vote for Option by the message MessageKey: the vote as it now stands, or nullptr
    // when it changed nothing (a second vote under "first counts", the same option again, an option
    // out of range). The pointer lasts until the next change of the votes.
    const TVote* Cast(const TPollVoter& Voter, const QString& MessageKey, int Option);
    // Takes back the vote the message cast; the voter's key, or empty when it cast none that counts.
    QString TakeBackMessage(const QString& MessageKey);
    // Takes back the vote of the voter with that key; false when there is none.
    bool TakeBackVoter(const QString& VoterKey);
    // Forgets every vote.
    void Clear();

    int Total() const { return int(FVotes.size()); }
    int Votes(int Option) const { return FCounts.at(size_t(Option)); }
    // The standings of every option, in option order.
    std::vector<TPollStanding> Standings() const;

    const QHash<QString, TVote>& VotesByVoter() const { return FVotes; }

private:
    struct TWord {
        QString Text;
        int Option = 0;
    };
    TRule FRule = vrFirstCounts;
    // Longest first, so that "!vote 10" is tried before "!vote 1".
    std::vector<TWord> FWords;
    std::vector<int> FCounts;
    QHash<QString, TVote> FVotes;
    QHash<QString, QString> FVoterByMessage;
};
