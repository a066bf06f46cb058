/*
 * Gathers facts about the machine, the loaded modules, a stack and a widget's parents, and turns
 * them into the lines of an error report. Each section closes with a separator line; those for
 * modules, stack and controls are empty lists when there is nothing to show, so sections can be
 * joined without further checks. The module list is collected through a callback of
 * dl_iterate_phdr() and sorted only afterwards. Encoding the binary stack dump comes last, as it
 * changes finished lines in place.
 */
#include "monitor/ExceptionReport.h"

#include "foundation/AppFolder.h"
#include "foundation/gvVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <elf.h>
#include <link.h>
#include <sys/utsname.h>

namespace {

// Eight digits is the least width, not a limit: 0x400000 gives "00400000", while a longer 64-bit
// address is written in full.
QString Hex8(quintptr Value)
{
    return QStringLiteral("%1").arg(Value, 8, 16, QLatin1Char('0')).toUpper();
}

// KEY=value lines of os-release, quotes removed.
QHash<QString, QString> OsRelease()
{
    QHash<QString, QString> values;
    // The first file that opens is the only one read; the second path is a fallback.
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // An index of -1 means no "=", and 0 means an empty key; neither gives a usable pair.
            if (line.startsWith(QLatin1Char('#')) || equals <= 0)
                continue;
            QString value = line.mid(equals + 1);
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one.
            if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
                && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            values.insert(line.left(equals), value);
        }
        break;
    }
    return values;
}

QString SystemLine()
{
    const QHash<QString, QString> release = OsRelease();
    utsname kernel {};
    uname(&kernel);
    // The kernel release reads major.minor.patch followed by the distribution's suffix.
    const QRegularExpressionMatch numbers
        = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"))
              .match(QString::fromLatin1(kernel.release));
    // The patch number is shown in hexadecimal: release "5.15.167-generic" gives version 5.15 and
    // build a7. A release without a patch number gives build 0, since an empty capture converts to
    // 0. Without os-release, the kernel's own system name stands in for the distribution's.
    return QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
        .arg(release.value(QStringLiteral("NAME"), QString::fromLatin1(kernel.sysname)),
            release.value(QStringLiteral("VERSION"), release.value(QStringLiteral("VERSION_ID"))))
        .arg(numbers.captured(1).toInt())
        .arg(numbers.captured(2).toInt())
        .arg(QString::number(numbers.captured(3).toInt(), 16), QString::fromLatin1(kernel.version));
}

QString ProcessorLine()
{
    QString vendor, model, flags, fdivBug;
    double mhz = 0;
    QFile file(QStringLiteral("/proc/cpuinfo"));
    // Files under /proc report a size of 0, so the text is taken with readAll() instead of a loop
    // on atEnd(). Keys that the processor block lacks leave their text empty or the speed at 0.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The first processor block describes them all.
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.trimmed().isEmpty())
                break;
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString key = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
            if (key == QLatin1String("vendor_id"))
                vendor = value;
            else if (key == QLatin1String("model name"))
                model = value;
            else if (key == QLatin1String("cpu MHz"))
                mhz = value.toDouble();
            else if (key == QLatin1String("flags"))
                flags = value;
            else if (key == QLatin1String("fdiv_bug"))
                fdivBug = value;
        }
    }
    // Compares whole words, so a flag such as "mmxext" does not count as "mmx".
    const bool mmx = flags.split(QLatin1Char(' ')).contains(QLatin1String("mmx"));
    return QStringLiteral("Processor: %1, %2, %3 MHz %4%5")
        .arg(vendor, model)
        .arg(qRound(mhz))
        .arg(mmx ? QStringLiteral("MMX") : QString(),
            fdivBug == QLatin1String("yes") ? QStringLiteral(" [FDIV Bug]") : QString());
}

QString DisplayLine()
{
    // Without a screen the default QSize gives -1x-1, and the depth is 0.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    return QStringLiteral("Display  : %1x%2 pixels, %3 bpp")
        .arg(size.width())
        .arg(size.height())
        .arg(screen ? screen->depth() : 0);
}

struct TModule {
    quintptr LoadAddress = 0;
    QString FileName;
    bool HasHeader = false;
    quintptr PreferredBase = 0;
    bool IsProgram = false;
};

// Called by dl_iterate_phdr() once for each loaded object; returning 0 goes on to the next, any
// other value would end the walk.
int CollectModule(dl_phdr_info* Info, size_t, void* Data)
{
    auto* modules = static_cast<std::vector<TModule>*>(Data);
    TModule module;
    // The lowest loadable segment is where the image starts, both as linked and as loaded.
    const ElfW(Phdr)* first = nullptr;
    for (int i = 0; i < Info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = Info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (!first || segment.p_vaddr < first->p_vaddr))
            first = &segment;
    }
    if (!first)
        return 0;
    // Rounds the linked address down to the segment's alignment: 0x400040 with alignment 0x1000
    // gives 0x400000. An alignment of 0 leaves it unchanged. dlpi_addr is the distance between
    // linked and loaded addresses, so the sum below is where the image really starts.
    const quintptr linked = first->p_vaddr & ~quintptr(first->p_align ? first->p_align - 1 : 0);
    module.LoadAddress = Info->dlpi_addr + linked;
    // The ELF header is mapped only when the first segment starts at the file's beginning.
    if (first->p_offset == 0) {
        const auto* header = reinterpret_cast<const unsigned char*>(module.LoadAddress);
        const bool magic = std::equal(header, header + SELFMAG, ELFMAG);
        module.HasHeader = magic && (header[EI_CLASS] == ELFCLASS64 || header[EI_CLASS] == ELFCLASS32);
        module.PreferredBase = linked;
    }
    // The program itself is reported first, and its dlpi_name is empty, so its path comes from Qt
    // instead.
    module.IsProgram = modules->empty();
    module.FileName = module.IsProgram ? QCoreApplication::applicationFilePath()
                                       : QString::fromLocal8Bit(Info->dlpi_name);
    modules->push_back(module);
    return 0;
}

QString ModuleVersion(const TModule& Module)
{
    // Only the program carries version information; shared objects have none to read.
    if (!Module.IsProgram)
        return QStringLiteral("(no version info)");
    return QStringLiteral("%1.%2.%3.%4 - %5")
        .arg(GV_VERSION_MAJOR)
        .arg(GV_VERSION_MINOR)
        .arg(GV_VERSION_RELEASE)
        .arg(GV_VERSION_BUILD)
        .arg(VersionText());
}

} // namespace

QString SeparatorLine()
{
    return QString(ReportWidth, QLatin1Char('-'));
}

// Brings all line ends to CR LF and closes the text with a full stop: "a\rb" becomes "a\r\nb.",
// and an empty message becomes ".". Pairs are reduced to LF first; otherwise the CR and the LF of
// one pair would each turn into a line break.
QString FormatExceptionMessage(const QString& Message)
{
    QString text = Message;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// The text follows the system's locale, so it differs between machines and is meant for reading,
// not parsing.
QString ReportDateTime(const QDateTime& Stamp)
{
    const QLocale locale = QLocale::system();
    return locale.toString(Stamp.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(Stamp.time(), QLocale::LongFormat);
}

QStringList SystemSection()
{
    return { SystemLine(), ProcessorLine(), DisplayLine(), SeparatorLine() };
}

QStringList ModulesSection()
{
    std::vector<TModule> modules;
    dl_iterate_phdr(CollectModule, &modules);
    if (modules.empty())
        return {};
    // Sorting must wait until the walk is over, because the callback knows the program by its
    // being first in the list.
    std::sort(modules.begin(), modules.end(),
        [](const TModule& A, const TModule& B) { return A.LoadAddress < B.LoadAddress; });
    QStringList lines { QStringLiteral("List of loaded modules:") };
    // As wide as "<", eight digits, "> ", so lines without a preferred base line up with those
    // that have one.
    const QString blank(11, QLatin1Char(' '));
    for (const TModule& module : modules) {
        lines << QStringLiteral("[%1] %2").arg(Hex8(module.LoadAddress), module.FileName);
        // A position-independent image is linked at 0 and loaded elsewhere, so it shows
        // "<00000000>"; one loaded at its linked address shows blanks.
        const bool relocated = module.HasHeader && module.PreferredBase != module.LoadAddress;
        const QString prefix = relocated ? QStringLiteral("<%1> ").arg(Hex8(module.PreferredBase)) : blank;
        lines << prefix + ModuleVersion(module);
        const QString description = module.IsProgram ? QCoreApplication::applicationName() : QString();
        if (!description.isEmpty())
            lines << blank + description;
    }
    lines << SeparatorLine();
    return lines;
}

QStringList StackSection(const TExceptionInfo& E)
{
    if (E.Stack.empty())
        return {};
    QStringList lines { QStringLiteral("Stack list, generated %1").arg(ReportDateTime(E.StackTime)) };
    for (void* frame : E.Stack)
        lines << RenderStackFrame(frame);
    lines << SeparatorLine();
    return lines;
}

// Lists the widget first, then its parents up to and including its window. The walk stops there
// because a dialog is a window that may still have a parent, whose widgets do not belong to this
// hierarchy.
QStringList ControlsSection(const QWidget* Control)
{
    if (!Control)
        return {};
    QStringList lines { QStringLiteral("Active Controls hierarchy:") };
    for (const QWidget* widget = Control; widget;
         widget = widget->isWindow() ? nullptr : widget->parentWidget())
        lines << QStringLiteral("%1 \"%2\"")
                     .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
    lines << SeparatorLine();
    return lines;
}

// The marker line itself stays readable; each line after it is replaced by the Base64 of its UTF-8
// bytes. Without a marker nothing changes. A second call would encode the same lines again, so
// call it once per report.
void EncodeBinaryStackdump(QStringList& Lines)
{
    const qsizetype marker = Lines.indexOf(QString::fromLatin1(BinaryStackdumpMarker));
    if (marker < 0)
        return;
    for (qsizetype i = marker + 1; i < Lines.size(); ++i)
        Lines[i] = QString::fromLatin1(Lines[i].toUtf8().toBase64());
}
