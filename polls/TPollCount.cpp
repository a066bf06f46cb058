#include "polls/TPollCount.h"

#include <algorithm>
#include <numeric>

void TPollCount::SetOptions(
    const QList<TPollOption>& Options, const std::function<QString(const QString&)>& BaseForm)
{
    FWords.clear();
    const auto add = [this, &BaseForm](const QString& Word, int Option) {
        const QString base = BaseForm(Word).trimmed();
        if (!base.isEmpty())
            FWords.push_back({ base, Option });
    };
    for (int i = 0; i < Options.size(); ++i) {
        const QString number = QString::number(i + 1);
        add(number, i);
        add(QLatin1Char('!') + number, i);
        add(QStringLiteral("!vote ") + number, i);
        add(Options[i].Text, i);
        for (const QString& word : Options[i].Words)
            add(word, i);
    }
    // Stable, so that of two options given the same word the first keeps it.
    std::stable_sort(FWords.begin(), FWords.end(),
        [](const TWord& A, const TWord& B) { return A.Text.size() > B.Text.size(); });
    FCounts.assign(size_t(Options.size()), 0);
    FVotes.clear();
    FVoterByMessage.clear();
}

int TPollCount::OptionFor(const QString& BaseText) const
{
    const QString text = BaseText.trimmed();
    for (const TWord& word : FWords) {
        if (!text.startsWith(word.Text))
            continue;
        if (text.size() == word.Text.size() || !text.at(word.Text.size()).isLetterOrNumber())
            return word.Option;
    }
    return -1;
}

const TPollCount::TVote* TPollCount::Cast(const TPollVoter& Voter, const QString& MessageKey, int Option)
{
    if (Option < 0 || Option >= OptionCount())
        return nullptr;
    const QString key = Voter.Key();
    auto it = FVotes.find(key);
    if (it != FVotes.end()) {
        if (FRule == vrFirstCounts || it->Option == Option || it->MessageKey == MessageKey)
            return nullptr;
        --FCounts[size_t(it->Option)];
        FVoterByMessage.remove(it->MessageKey);
        it->Option = Option;
        it->MessageKey = MessageKey;
        it->Voter = Voter;
    } else {
        it = FVotes.insert(key, TVote { Option, MessageKey, Voter });
    }
    ++FCounts[size_t(Option)];
    FVoterByMessage.insert(MessageKey, key);
    return &*it;
}

QString TPollCount::TakeBackMessage(const QString& MessageKey)
{
    const QString voter = FVoterByMessage.value(MessageKey);
    return !voter.isEmpty() && TakeBackVoter(voter) ? voter : QString();
}

bool TPollCount::TakeBackVoter(const QString& VoterKey)
{
    const auto it = FVotes.find(VoterKey);
    if (it == FVotes.end())
        return false;
    --FCounts[size_t(it->Option)];
    FVoterByMessage.remove(it->MessageKey);
    FVotes.erase(it);
    return true;
}

void TPollCount::Clear()
{
    std::fill(FCounts.begin(), FCounts.end(), 0);
    FVotes.clear();
    FVoterByMessage.clear();
}

std::vector<TPollStanding> TPollCount::Standings() const
{
    const size_t count = FCounts.size();
    std::vector<TPollStanding> result(count);
    const qint64 total = Total();
    int given = 0;
    for (size_t i = 0; i < count; ++i) {
        result[i].Votes = FCounts[i];
        result[i].Percent = total > 0 ? int(qint64(FCounts[i]) * 100 / total) : 0;
        given += result[i].Percent;
        result[i].Rank = 1 + int(std::count_if(FCounts.begin(), FCounts.end(), [&](int Votes) {
            return Votes > FCounts[i];
        }));
    }
    if (total > 0) {
        // Largest remainder: the points short of 100 go to the largest fractions, the earlier
        // option first among equals.
        std::vector<size_t> order(count);
        std::iota(order.begin(), order.end(), size_t(0));
        const auto remainder = [&](size_t I) { return qint64(FCounts[I]) * 100 % total; };
        std::stable_sort(
            order.begin(), order.end(), [&](size_t A, size_t B) { return remainder(A) > remainder(B); });
        for (size_t i = 0; given < 100 && i < count; ++i, ++given)
            ++result[order[i]].Percent;
    }
    return result;
}
