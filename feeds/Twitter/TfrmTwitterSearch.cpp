/*
 * Lays out the search panel, fills it from a source's configuration and hands the operator's
 * choices back as one Search call. SetSource loads the widgets without starting a search; only the
 * refresh button does that. The language box pairs each shown name with a code, and
 * SelectedLanguage turns either a picked row or typed text into such a code. In the other
 * direction, SetRateLimit stores the service's counters and posts an event to the panel, and
 * ShowRateLimit draws them when the event loop delivers it.
 */
#include "feeds/Twitter/TfrmTwitterSearch.h"

#include "feeds/Twitter/TTwitterSource.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// One row of the language box: Name is what the operator sees, Code is what the search is given.
// Both point to zero-terminated UTF-16 literals, as QString::fromUtf16 needs when it gets no
// length. The order of the table is the order of the box, and lookups take the first match, so
// moving a duplicate changes which row gets selected.
struct TLanguage {
    const char16_t* Name;
    const char16_t* Code;
};

// English comes twice (after "Any Language" and in its alphabetical place), and so does the code az.
const TLanguage Languages[] = {
    { u"Any Language", u"" },
    { u"English", u"en" },
    { u"Abkhaz", u"ab" },
    { u"Afar", u"aa" },
    { u"Afrikaans", u"af" },
    { u"Akan", u"ak" },
    { u"Albanian", u"sq" },
    { u"Amharic", u"am" },
    { u"Arabic", u"ar" },
    { u"Aragonese", u"an" },
    { u"Armenian", u"hy" },
    { u"Assamese", u"as" },
    { u"Avaric", u"av" },
    { u"Avestan", u"ae" },
    { u"Aymara", u"ay" },
    { u"Azerbaijani", u"az" },
    { u"Bambara", u"bm" },
    { u"Bashkir", u"ba" },
    { u"Basque", u"eu" },
    { u"Belarusian", u"be" },
    { u"Bengali", u"bn" },
    { u"Bihari", u"bh" },
    { u"Bislama", u"bi" },
    { u"Bosnian", u"bs" },
    { u"Breton", u"br" },
    { u"Bulgarian", u"bg" },
    { u"Burmese", u"my" },
    { u"Catalan", u"ca" },
    { u"Chamorro", u"ch" },
    { u"Chechen", u"ce" },
    { u"Chichewa", u"ny" },
    { u"Chinese", u"zh" },
    { u"Chuvash", u"cv" },
    { u"Cornish", u"kw" },
    { u"Corsican", u"co" },
    { u"Cree", u"cr" },
    { u"Croatian", u"hr" },
    { u"Czech", u"cs" },
    { u"Danish", u"da" },
    { u"Divehi", u"dv" },
    { u"Dutch", u"nl" },
    { u"Dzongkha", u"dz" },
    { u"English", u"en" },
    { u"Esperanto", u"eo" },
    { u"Estonian", u"et" },
    { u"Ewe", u"ee" },
    { u"Faroese", u"fo" },
    { u"Fijian", u"fj" },
    { u"Finnish", u"fi" },
    { u"French", u"fr" },
    { u"Fula", u"ff" },
    { u"Galician", u"gl" },
    { u"Georgian", u"ka" },
    { u"German", u"de" },
    { u"Greek (Modern)", u"el" },
    { u"Guaraní", u"gn" },
    { u"Gujarati", u"gu" },
    { u"Haitian", u"ht" },
    { u"Hausa", u"ha" },
    { u"Hebrew (modern)", u"he" },
    { u"Herero", u"hz" },
    { u"Hindi", u"hi" },
    { u"Hiri Motu", u"ho" },
    { u"Hungarian", u"hu" },
    { u"Interlingua", u"ia" },
    { u"Indonesian", u"id" },
    { u"Interlingue", u"ie" },
    { u"Irish", u"ga" },
    { u"Igbo", u"ig" },
    { u"Inupiaq", u"ik" },
    { u"Ido", u"io" },
    { u"Icelandic", u"is" },
    { u"Italian", u"it" },
    { u"Inuktitut", u"iu" },
    { u"Japanese", u"ja" },
    { u"Javanese", u"jv" },
    { u"Kalaallisut", u"kl" },
    { u"Kannada", u"kn" },
    { u"Kanuri", u"kr" },
    { u"Kashmiri", u"ks" },
    { u"Kazakh", u"kk" },
    { u"Khmer", u"km" },
    { u"Kikuyu", u"ki" },
    { u"Kinyarwanda", u"rw" },
    { u"Kyrgyz", u"ky" },
    { u"Komi", u"kv" },
    { u"Kongo", u"kg" },
    { u"Korean", u"ko" },
    { u"Kurdish", u"ku" },
    { u"Kwanyama", u"kj" },
    { u"Latin", u"la" },
    { u"Luxembourgish", u"lb" },
    { u"Ganda", u"lg" },
    { u"Limburgish", u"li" },
    { u"Lingala", u"ln" },
    { u"Lao", u"lo" },
    { u"Lithuanian", u"lt" },
    { u"Luba-Katanga", u"lu" },
    { u"Latvian", u"lv" },
    { u"Manx", u"gv" },
    { u"Macedonian", u"mk" },
    { u"Malagasy", u"mg" },
    { u"Malay", u"ms" },
    { u"Malayalam", u"ml" },
    { u"Maltese", u"mt" },
    { u"Māori", u"mi" },
    { u"Marathi (Marāṭhī)", u"mr" },
    { u"Marshallese", u"mh" },
    { u"Mongolian", u"mn" },
    { u"Nauru", u"na" },
    { u"Navajo", u"nv" },
    { u"Norwegian Bokmål", u"nb" },
    { u"North Ndebele", u"nd" },
    { u"Nepali", u"ne" },
    { u"Ndonga", u"ng" },
    { u"Norwegian Nynorsk", u"nn" },
    { u"Norwegian", u"no" },
    { u"Nuosu", u"ii" },
    { u"South Ndebele", u"nr" },
    { u"Occitan", u"oc" },
    { u"Ojibwe", u"oj" },
    { u"Old Church Slavonic", u"cu" },
    { u"Oromo", u"om" },
    { u"Oriya", u"or" },
    { u"Ossetian", u"os" },
    { u"Panjabi", u"pa" },
    { u"Pāli", u"pi" },
    { u"Persian (Farsi)", u"fa" },
    { u"Polish", u"pl" },
    { u"Pashto", u"ps" },
    { u"Portuguese", u"pt" },
    { u"Quechua", u"qu" },
    { u"Romansh", u"rm" },
    { u"Kirundi", u"rn" },
    { u"Romanian", u"ro" },
    { u"Russian", u"ru" },
    { u"Sanskrit (Saṁskṛta)", u"sa" },
    { u"Sardinian", u"sc" },
    { u"Sindhi", u"sd" },
    { u"Northern Sami", u"se" },
    { u"Samoan", u"sm" },
    { u"Sango", u"sg" },
    { u"Serbian", u"sr" },
    { u"Scottish Gaelic", u"gd" },
    { u"Shona", u"sn" },
    { u"Sinhala", u"si" },
    { u"Slovak", u"sk" },
    { u"Slovene", u"sl" },
    { u"Somali", u"so" },
    { u"Southern Sotho", u"st" },
    { u"South Azerbaijani", u"az" },
    { u"Spanish", u"es" },
    { u"Sundanese", u"su" },
    { u"Swahili", u"sw" },
    { u"Swati", u"ss" },
    { u"Swedish", u"sv" },
    { u"Tamil", u"ta" },
    { u"Telugu", u"te" },
    { u"Tajik", u"tg" },
    { u"Thai", u"th" },
    { u"Tigrinya", u"ti" },
    { u"Tibetan Standard", u"bo" },
    { u"Turkmen", u"tk" },
    { u"Tagalog", u"tl" },
    { u"Tswana", u"tn" },
    { u"Tonga (Tonga Islands)", u"to" },
    { u"Turkish", u"tr" },
    { u"Tsonga", u"ts" },
    { u"Tatar", u"tt" },
    { u"Twi", u"tw" },
    { u"Tahitian", u"ty" },
    { u"Uyghur", u"ug" },
    { u"Ukrainian", u"uk" },
    { u"Urdu", u"ur" },
    { u"Uzbek", u"uz" },
    { u"Venda", u"ve" },
    { u"Vietnamese", u"vi" },
    { u"Volapük", u"vo" },
    { u"Walloon", u"wa" },
    { u"Welsh", u"cy" },
    { u"Wolof", u"wo" },
    { u"Western Frisian", u"fy" },
    { u"Xhosa", u"xh" },
    { u"Yiddish", u"yi" },
    { u"Yoruba", u"yo" },
    { u"Zhuang", u"za" },
    { u"Zulu", u"zu" },
};

} // namespace

TfrmTwitterSearch::TfrmTwitterSearch(QWidget* Parent)
    : QWidget(Parent)
{
    setWindowTitle(QStringLiteral("Twitter Search"));
    // Matters only while the panel is a window of its own; embedded in another widget it has no
    // frame anyway.
    setWindowFlag(Qt::FramelessWindowHint);

    editQuery = new QLineEdit(this);
    rbMixed = new QRadioButton(QStringLiteral("Mixed"), this);
    rbRecent = new QRadioButton(QStringLiteral("Recent"), this);
    rbPopular = new QRadioButton(QStringLiteral("Popular"), this);
    // Radio buttons with the same parent exclude each other, so with one checked from the start
    // exactly one stays checked. btnRefreshClick relies on this when it takes Popular as the
    // remaining case.
    rbMixed->setChecked(true);
    cbLang = new QComboBox(this);
    cbLang->setEditable(true);
    // The box accepts free text, but pressing Enter must not add that text as a new row: such a
    // row would have no code as its item data, and SelectedLanguage would return an empty string
    // for it.
    cbLang->setInsertPolicy(QComboBox::NoInsert);
    // Typed text stays as typed ("X" means x, not Xhosa).
    cbLang->setCompleter(nullptr);
    cbLang->setToolTip(
        QStringLiteral("Twitter will attempt to filter by language but results are not guaranteed"));
    // The code travels as the row's item data, where SetSource finds it with findData and
    // SelectedLanguage reads it with itemData.
    for (const TLanguage& language : Languages)
        cbLang->addItem(QString::fromUtf16(language.Name), QString::fromUtf16(language.Code));
    // English is in the table twice; findText returns the first, index 1, right below "Any
    // Language". Without this line the box would start on row 0.
    cbLang->setCurrentIndex(cbLang->findText(QStringLiteral("English")));
    spinMaxResults = new QSpinBox(this);
    // The spin box also clamps values set from code, so a configured 0 shows as 1 and 500 as 100,
    // and a search started here asks for 1 to 100 results.
    spinMaxResults->setRange(1, 100);
    cbExcludeRetweets = new QCheckBox(QStringLiteral("Exclude Re-tweets"), this);
    cbClearItems = new QCheckBox(QStringLiteral("Clear Datasource For Each Search"), this);
    btnRefresh = new QPushButton(
        style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Refresh Search Results"), this);
    btnRefresh->setIconSize(QSize(32, 32));
    btnRefresh->setMinimumHeight(44);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });

    groupRateLimit = new QGroupBox(QStringLiteral("Rate Limiting"), this);
    // These starting texts are not seen: the group is hidden below, and ShowRateLimit either
    // replaces or hides each of them before it shows the group.
    lblRateLimitRemaining = new QLabel(QStringLiteral("180"), groupRateLimit);
    lblRateLimitTotal = new QLabel(QStringLiteral("180"), groupRateLimit);
    auto* limits = new QGridLayout(groupRateLimit);
    limits->addWidget(new QLabel(QStringLiteral("Searches Remaining:"), groupRateLimit), 0, 0);
    limits->addWidget(lblRateLimitRemaining, 0, 1);
    limits->addWidget(new QLabel(QStringLiteral("Searches Allowed:"), groupRateLimit), 1, 0);
    limits->addWidget(lblRateLimitTotal, 1, 1);
    limits->setColumnStretch(1, 1);
    groupRateLimit->hide();

    auto* modes = new QHBoxLayout;
    modes->addWidget(rbMixed);
    modes->addWidget(rbRecent);
    modes->addWidget(rbPopular);
    modes->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Search Query:"), this), 0, 0);
    grid->addWidget(editQuery, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Result Type:"), this), 1, 0);
    grid->addLayout(modes, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Language:"), this), 2, 0);
    grid->addWidget(cbLang, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max Results:"), this), 3, 0);
    grid->addWidget(spinMaxResults, 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(cbExcludeRetweets);
    layout->addWidget(cbClearItems);
    layout->addWidget(btnRefresh);
    layout->addWidget(groupRateLimit);
    // Takes up the spare height, so the controls stay together at the top when the host makes the
    // panel taller.
    layout->addStretch();
}

// Setting the widgets starts no search, since only the button's click is connected. With nullptr
// the widgets keep their contents and the button no longer searches.
void TfrmTwitterSearch::SetSource(TTwitterSource* Source)
{
    FSource = Source;
    if (!Source)
        return;
    const TTwitterConfig& config = Source->Config();
    editQuery->setText(config.Query());
    cbClearItems->setChecked(config.ClearItems());
    cbExcludeRetweets->setChecked(config.ExcludeRetweets());
    spinMaxResults->setValue(config.MaxResults());
    switch (config.ResultMode()) {
    case tsmRecent:
        rbRecent->setChecked(true);
        break;
    case tsmPopular:
        rbPopular->setChecked(true);
        break;
    // Covers tsmMixed and any value the panel has no button for, so one mode is selected whatever
    // the configuration holds.
    default:
        rbMixed->setChecked(true);
        break;
    }
    // Finds the first row with the code: "en" selects the upper English, and "az" selects
    // Azerbaijani rather than South Azerbaijani. A code that is not in the table gives -1 and
    // leaves the current selection alone.
    const int index = cbLang->findData(config.Language());
    if (index >= 0)
        cbLang->setCurrentIndex(index);
}

// Resolves the box in three steps: the current row if its name is still the text shown, else a row
// with exactly that name, else the start of the text itself.
QString TfrmTwitterSearch::SelectedLanguage() const
{
    const QString text = cbLang->currentText();
    int index = cbLang->currentIndex();
    // Typing into an editable box does not move its current index. After picking French and typing
    // German the index still points to French, so the text decides and the search by name yields
    // "de".
    if (index < 0 || cbLang->itemText(index) != text)
        index = cbLang->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        return cbLang->itemData(index).toString();
    // Typed by the operator: its first two letters stand for the code.
    return text.left(2).toLower();
}

void TfrmTwitterSearch::btnRefreshClick()
{
    // The source ignores a query of blanks silently, so the operator is told here instead.
    // Trimming serves only this test: " cats " passes it and is handed on with its blanks.
    if (editQuery->text().trimmed().isEmpty()) {
        QMessageBox::information(this, QApplication::applicationDisplayName(),
            QStringLiteral("Please enter a valid search query."), QMessageBox::Ok);
        return;
    }
    if (!FSource)
        return;
    const TwitterSearchMode mode = rbMixed->isChecked() ? tsmMixed
        : rbRecent->isChecked()                         ? tsmRecent
                                                        : tsmPopular;
    // Search stores all six values in the configuration before it refreshes, so the automatic
    // refresh goes on with them too.
    FSource->Search(editQuery->text(), cbClearItems->isChecked(), mode, SelectedLanguage(),
        cbExcludeRetweets->isChecked(), spinMaxResults->value());
}

// The labels are not touched here; they change when the event loop delivers the posted event. The
// counters are stored first because the event carries no data. If two calls come before delivery,
// both events show the newer numbers. Qt owns the event once it is posted, so it must not be
// deleted here.
void TfrmTwitterSearch::SetRateLimit(int Total, int Remaining)
{
    FRateLimitTotal = Total;
    FRateLimitRemaining = Remaining;
    QCoreApplication::postEvent(this, new QEvent(RateLimitEventType()));
}

// Up to 24 is red, 25 to 49 yellow, and 50 or more black. A negative count would also come out
// red, but ShowRateLimit asks only for counts from 0 up.
QColor TfrmTwitterSearch::RemainingColour(int Remaining)
{
    if (Remaining <= 24)
        return QColor(Qt::red);
    if (Remaining >= 50)
        return QColor(Qt::black);
    return QColor(Qt::yellow);
}

bool TfrmTwitterSearch::event(QEvent* Event)
{
    // Returning true marks the panel's own event as handled. Everything else has to reach
    // QWidget::event, or painting, input and layout of the panel would stop working.
    if (Event->type() == RateLimitEventType()) {
        ShowRateLimit();
        return true;
    }
    return QWidget::event(Event);
}

// A negative counter means the number is not known: its label is hidden rather than showing -1,
// and the two counters are treated independently.
void TfrmTwitterSearch::ShowRateLimit()
{
    lblRateLimitRemaining->setVisible(FRateLimitRemaining >= 0);
    if (FRateLimitRemaining >= 0) {
        lblRateLimitRemaining->setText(QString::number(FRateLimitRemaining));
        // Changes the text colour on a copy of the palette, so the label keeps its other colours.
        QPalette palette = lblRateLimitRemaining->palette();
        palette.setColor(QPalette::WindowText, RemainingColour(FRateLimitRemaining));
        lblRateLimitRemaining->setPalette(palette);
    }
    lblRateLimitTotal->setVisible(FRateLimitTotal >= 0);
    if (FRateLimitTotal >= 0)
        lblRateLimitTotal->setText(QString::number(FRateLimitTotal));
    // One positive number is enough to show the group. With 180 allowed and 0 remaining it appears
    // with a red 0; with both at 0 or both unknown it stays hidden; with only the remaining count
    // known it appears without the total.
    groupRateLimit->setVisible(FRateLimitTotal > 0 || FRateLimitRemaining > 0);
}
