// Loading and saving a "Playlists.xml"-shaped file of about 20 MB: TXMLUnicode against pugixml and
// libxml2 building their DOMs from the same bytes, and against the ceiling for a document of UTF-16
// strings (pugixml, then every name, value and text turned into a QString).
#include "foundation/TXMLUnicode.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <fstream>
#include <libxml/parser.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <random>
#include <vector>

namespace {

// Mixes ASCII with two-, three- and four-byte UTF-8 characters and with the markup characters &
// and < and quotes, so that both decoding and escaping are exercised.
const char* const Words[] = { "live", "tonight", "goal!", "what", "a", "match", "caf\u00E9", "d\u00E9j\u00E0",
    "vu", "\u20AC5", "fans", "&", "<3", "\"quoted\"", "it's", "stadium", "\u00FCber", "na\u00EFve", "#final",
    "@studio", "\U0001F600", "replay", "the", "of", "score", "2-1", "crowd", "amazing" };

// Joins Count randomly drawn words with single spaces; a Count of 0 gives an empty string. Each
// word takes one number from R, so a change here shifts the random values drawn later and with
// them the generated file.
QString Sentence(std::mt19937& R, int Count)
{
    QString s;
    for (int i = 0; i < Count; ++i) {
        if (i)
            s += u' ';
        s += QString::fromUtf8(Words[R() % std::size(Words)]);
    }
    return s;
}

// The generated file: playlists of items, each with play count, floated flag and seven fields.
const QByteArray& PlaylistsFile()
{
    // Filled on the first call and shared afterwards, so the benchmarks all work on the same
    // bytes. They fetch it before their timed loop; otherwise the first one to run would be
    // charged for generating it.
    static const QByteArray bytes = [] {
        // The fixed seed repeats the same number sequence in each run, which keeps the timings
        // comparable.
        std::mt19937 r(2024);
        TXMLUnicode xml;
        xml.CreateElement(QStringLiteral("playlists"));
        QByteArray out;
        int id = 0;
        // 40 playlists of 750 items make 30,000 items and, with seven fields each, 210,000 field
        // elements. id keeps counting across the playlists, so no ID occurs twice.
        for (int p = 0; p < 40; ++p) {
            xml.CreateElement(QStringLiteral("playlist"));
            xml.AddAttrib(QStringLiteral("name"), QStringLiteral("Playlist %1").arg(p));
            xml.CreateElement(QStringLiteral("items"));
            for (int i = 0; i < 750; ++i, ++id) {
                xml.CreateElement(QStringLiteral("item"));
                // The IDs have 19 digits and lie 7919 apart: the second one is
                // 1000000000000007919. The LL suffixes keep the sum in 64 bits.
                xml.AddAttrib(
                    QStringLiteral("id"), QStringLiteral("%1").arg(1000000000000000000LL + id * 7919LL));
                xml.WriteElement(QStringLiteral("playcount"), qint32(r() % 5));
                xml.WriteElement(QStringLiteral("floated"), r() % 7 == 0);
                xml.CreateElement(QStringLiteral("fields"));
                // Closes the element it opens, so successive calls make siblings inside fields.
                const auto field = [&](const char* Name, const QString& Value, int Type) {
                    xml.CreateElement(QStringLiteral("field"));
                    xml.AddAttrib(QStringLiteral("name"), QString::fromLatin1(Name));
                    xml.AddAttrib(QStringLiteral("value"), Value);
                    xml.AddAttrib(QStringLiteral("type"), Type);
                    xml.CloseElement();
                };
                field("screenname", QStringLiteral("user%1").arg(r() % 5000), 0);
                field("name", Sentence(r, 2), 0);
                // 14 plus a remainder of 0 to 15 gives texts of 14 to 29 words.
                field("text", Sentence(r, 14 + int(r() % 16)), 0);
                field("location", Sentence(r, 2), 0);
                field("avatar",
                    QStringLiteral("https://pbs.example.com/profile_images/%1/avatar_normal.jpg").arg(r()),
                    2);
                // The remainder is nonzero for about two items in three, and those get an empty
                // value; the second number is drawn just for the others.
                field("attachment",
                    r() % 3 ? QString() : QStringLiteral("https://pbs.example.com/media/%1.jpg").arg(r()), 2);
                field("source", QStringLiteral("Twitter"), 0);
                // Closes fields and then item. The pair after the loop closes items and then
                // playlist, so the next playlist starts under the root again.
                xml.CloseElement();
                xml.CloseElement();
            }
            xml.CloseElement();
            xml.CloseElement();
        }
        xml.SaveToString(out);
        return out;
    }();
    return bytes;
}

size_t HeapInUse()
{
    // uordblks covers the blocks in use inside the heap and hblkhd those that malloc mapped
    // separately. Large buffers fall in the second group, so a document would be undercounted
    // without the sum.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Heap held by what Load built; Load returns the function that frees it. Measured once, outside the
// timed loop (reading the heap statistics consolidates the heap, which would distort the timings).
template <class F> size_t RetainedBytes(F Load)
{
    // The second reading has to come before free(), while the document is still alive. Buffers
    // that Load has already released do not count, so this is the retained size and not the peak.
    const size_t before = HeapInUse();
    const auto free = Load();
    const size_t after = HeapInUse();
    free();
    return after - before;
}

void SetFileCounters(benchmark::State& State)
{
    // The rate is based on the size of the source file for loading and saving alike. Call this
    // after the timed loop, when iterations() holds the final count.
    State.SetBytesProcessed(int64_t(State.iterations()) * PlaylistsFile().size());
}

void BM_Load_TXMLUnicode(benchmark::State& State)
{
    const QByteArray& f = PlaylistsFile();
    const size_t docBytes = RetainedBytes([&] {
        auto* xml = new TXMLUnicode;
        xml->LoadFromBuffer(f.constData(), f.size());
        return [xml] { delete xml; };
    });
    for (auto _ : State) {
        // Created with new so that the destruction can sit in the paused section; a local would be
        // destroyed within the timed part.
        auto* xml = new TXMLUnicode;
        xml->LoadFromBuffer(f.constData(), f.size());
        State.PauseTiming();
        delete xml;
        State.ResumeTiming();
    }
    SetFileCounters(State);
    State.counters["doc_MB"] = double(docBytes) / 1e6;
    State.counters["doc_x_file"] = double(docBytes) / double(f.size());
}

void BM_Load_pugixml(benchmark::State& State)
{
    const QByteArray& f = PlaylistsFile();
    const size_t docBytes = RetainedBytes([&] {
        auto* doc = new pugi::xml_document;
        // load_buffer parses a private copy and leaves the shared bytes unchanged for the other
        // benchmarks. That copy is part of the retained size.
        doc->load_buffer(f.constData(), size_t(f.size()));
        return [doc] { delete doc; };
    });
    for (auto _ : State) {
        auto* doc = new pugi::xml_document;
        doc->load_buffer(f.constData(), size_t(f.size()));
        State.PauseTiming();
        delete doc;
        State.ResumeTiming();
    }
    SetFileCounters(State);
    State.counters["doc_x_file"] = double(docBytes) / double(f.size());
}

void BM_Load_libxml2(benchmark::State& State)
{
    const QByteArray& f = PlaylistsFile();
    const auto load = [&] {
        // The null arguments give no base address and leave the encoding to be detected.
        // XML_PARSE_NONET forbids network access and XML_PARSE_HUGE lifts the parser's built-in
        // size limits.
        return xmlReadMemory(
            f.constData(), int(f.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    };
    const size_t docBytes = RetainedBytes([&] {
        xmlDocPtr doc = load();
        return [doc] { xmlFreeDoc(doc); };
    });
    for (auto _ : State) {
        xmlDocPtr doc = load();
        State.PauseTiming();
        xmlFreeDoc(doc);
        State.ResumeTiming();
    }
    SetFileCounters(State);
    State.counters["doc_x_file"] = double(docBytes) / double(f.size());
}

// The ceiling for a tree of UTF-16 strings: pugixml's parse plus one QString per name, value and text.
void BM_Load_pugixml_QString(benchmark::State& State)
{
    const QByteArray& f = PlaylistsFile();
    const auto load = [&] {
        auto* doc = new pugi::xml_document;
        doc->load_buffer(f.constData(), size_t(f.size()));
        auto* strings = new std::vector<QString>;
        // An explicit stack replaces recursion. The last child is visited first, so the strings
        // are not in document order, which does not matter for time and memory.
        std::vector<pugi::xml_node> stack { doc->document_element() };
        while (!stack.empty()) {
            const pugi::xml_node n = stack.back();
            stack.pop_back();
            // An element with three attributes gives 1 + 3 * 2 = 7 strings; a text node gives one.
            if (n.type() == pugi::node_element) {
                strings->push_back(QString::fromUtf8(n.name()));
                for (const pugi::xml_attribute a : n.attributes()) {
                    strings->push_back(QString::fromUtf8(a.name()));
                    strings->push_back(QString::fromUtf8(a.value()));
                }
                for (const pugi::xml_node c : n.children())
                    stack.push_back(c);
            } else {
                strings->push_back(QString::fromUtf8(n.value()));
            }
        }
        // The returned function owns both objects. The strings are copies and do not point into
        // the document, so the order of deletion is free.
        return [doc, strings] {
            delete strings;
            delete doc;
        };
    };
    const size_t docBytes = RetainedBytes(load);
    for (auto _ : State) {
        const auto free = load();
        State.PauseTiming();
        free();
        State.ResumeTiming();
    }
    SetFileCounters(State);
    State.counters["doc_x_file"] = double(docBytes) / double(f.size());
}

void BM_Save_TXMLUnicode(benchmark::State& State)
{
    const QByteArray& f = PlaylistsFile();
    TXMLUnicode xml;
    // Loaded once before the loop, so the timing covers the writing alone.
    xml.LoadFromBuffer(f.constData(), f.size());
    QByteArray out;
    for (auto _ : State) {
        xml.SaveToString(out);
        benchmark::DoNotOptimize(out.data());
    }
    SetFileCounters(State);
}

// Gathers the output in memory, since pugixml may hand over a document in several chunks.
struct TStringWriter : pugi::xml_writer {
    std::string Out;
    void write(const void* Data, size_t Size) override { Out.append(static_cast<const char*>(Data), Size); }
};

void BM_Save_pugixml(benchmark::State& State)
{
    const QByteArray& f = PlaylistsFile();
    pugi::xml_document doc;
    doc.load_buffer(f.constData(), size_t(f.size()));
    for (auto _ : State) {
        TStringWriter w;
        doc.save(w, "", pugi::format_raw);
        benchmark::DoNotOptimize(w.Out.data());
    }
    SetFileCounters(State);
}

// Peak resident memory of one TXMLUnicode load, from a reset high-water mark.
void BM_PeakMemory_TXMLUnicode(benchmark::State& State)
{
    const QByteArray& f = PlaylistsFile();
    // Returns the number on the line that starts with Key, or 0 when no line matches. std::stol
    // skips the blanks before the number and stops at the unit, so "VmRSS:   2048 kB" gives 2048.
    const auto readKb = [](const char* Key) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(Key, 0) == 0)
                return std::stol(line.substr(std::strlen(Key)));
        return 0L;
    };
    long peakKb = 0;
    for (auto _ : State) {
        // Hands free heap pages back to the kernel. Pages left resident by earlier benchmarks
        // would otherwise count in the baseline and be reused by the load, making its peak look
        // smaller.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current VmRSS
        const long baseKb = readKb("VmRSS:");
        {
            TXMLUnicode xml;
            xml.LoadFromBuffer(f.constData(), f.size());
            // The high-water mark also catches buffers that were freed before the load returned.
            peakKb = readKb("VmHWM:") - baseKb;
        }
    }
    // The kernel's figures are in units of 1024 bytes: 50,000 of them give 51.2 MB.
    State.counters["peak_MB"] = double(peakKb) * 1024 / 1e6;
    State.counters["peak_x_file"] = double(peakKb) * 1024 / double(f.size());
    State.counters["file_MB"] = double(f.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_Load_TXMLUnicode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_pugixml_QString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_TXMLUnicode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_pugixml)->Unit(benchmark::kMillisecond);
// The result is a memory peak and not a time, so one round is enough; with more, peakKb would hold
// the last round's value.
BENCHMARK(BM_PeakMemory_TXMLUnicode)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
