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

const char* const Words[] = { "live", "tonight", "goal!", "what", "a", "match", "caf\u00E9", "d\u00E9j\u00E0",
    "vu", "\u20AC5", "fans", "&", "<3", "\"quoted\"", "it's", "stadium", "\u00FCber", "na\u00EFve", "#final",
    "@studio", "\U0001F600", "replay", "the", "of", "score", "2-1", "crowd", "amazing" };

QString Sentence(std::mt19937& R, int Count)
{
    QString S;
    for (int I = 0; I < Count; ++I) {
        if (I)
            S += u' ';
        S += QString::fromUtf8(Words[R() % std::size(Words)]);
    }
    return S;
}

// The generated file: playlists of items, each with play count, floated flag and seven fields.
const QByteArray& PlaylistsFile()
{
    static const QByteArray Bytes = [] {
        std::mt19937 R(2024);
        TXMLUnicode Xml;
        Xml.CreateElement(QStringLiteral("playlists"));
        QByteArray Out;
        int Id = 0;
        for (int P = 0; P < 40; ++P) {
            Xml.CreateElement(QStringLiteral("playlist"));
            Xml.AddAttrib(QStringLiteral("name"), QStringLiteral("Playlist %1").arg(P));
            Xml.CreateElement(QStringLiteral("items"));
            for (int I = 0; I < 750; ++I, ++Id) {
                Xml.CreateElement(QStringLiteral("item"));
                Xml.AddAttrib(
                    QStringLiteral("id"), QStringLiteral("%1").arg(1000000000000000000LL + Id * 7919LL));
                Xml.WriteElement(QStringLiteral("playcount"), qint32(R() % 5));
                Xml.WriteElement(QStringLiteral("floated"), R() % 7 == 0);
                Xml.CreateElement(QStringLiteral("fields"));
                const auto Field = [&](const char* Name, const QString& Value, int Type) {
                    Xml.CreateElement(QStringLiteral("field"));
                    Xml.AddAttrib(QStringLiteral("name"), QString::fromLatin1(Name));
                    Xml.AddAttrib(QStringLiteral("value"), Value);
                    Xml.AddAttrib(QStringLiteral("type"), Type);
                    Xml.CloseElement();
                };
                Field("screenname", QStringLiteral("user%1").arg(R() % 5000), 0);
                Field("name", Sentence(R, 2), 0);
                Field("text", Sentence(R, 14 + int(R() % 16)), 0);
                Field("location", Sentence(R, 2), 0);
                Field("avatar",
                    QStringLiteral("https://pbs.example.com/profile_images/%1/avatar_normal.jpg").arg(R()),
                    2);
                Field("attachment",
                    R() % 3 ? QString() : QStringLiteral("https://pbs.example.com/media/%1.jpg").arg(R()), 2);
                Field("source", QStringLiteral("Twitter"), 0);
                Xml.CloseElement();
                Xml.CloseElement();
            }
            Xml.CloseElement();
            Xml.CloseElement();
        }
        Xml.SaveToString(Out);
        return Out;
    }();
    return Bytes;
}

size_t HeapInUse()
{
    const struct mallinfo2 M = mallinfo2();
    return M.uordblks + M.hblkhd;
}

// Heap held by what Load built; Load returns the function that frees it. Measured once, outside the
// timed loop (reading the heap statistics consolidates the heap, which would distort the timings).
template <class F> size_t RetainedBytes(F Load)
{
    const size_t Before = HeapInUse();
    const auto Free = Load();
    const size_t After = HeapInUse();
    Free();
    return After - Before;
}

void SetFileCounters(benchmark::State& State)
{
    State.SetBytesProcessed(int64_t(State.iterations()) * PlaylistsFile().size());
}

void BM_Load_TXMLUnicode(benchmark::State& State)
{
    const QByteArray& F = PlaylistsFile();
    const size_t DocBytes = RetainedBytes([&] {
        auto* Xml = new TXMLUnicode;
        Xml->LoadFromBuffer(F.constData(), F.size());
        return [Xml] { delete Xml; };
    });
    for (auto _ : State) {
        auto* Xml = new TXMLUnicode;
        Xml->LoadFromBuffer(F.constData(), F.size());
        State.PauseTiming();
        delete Xml;
        State.ResumeTiming();
    }
    SetFileCounters(State);
    State.counters["doc_MB"] = double(DocBytes) / 1e6;
    State.counters["doc_x_file"] = double(DocBytes) / double(F.size());
}

void BM_Load_pugixml(benchmark::State& State)
{
    const QByteArray& F = PlaylistsFile();
    const size_t DocBytes = RetainedBytes([&] {
        auto* Doc = new pugi::xml_document;
        Doc->load_buffer(F.constData(), size_t(F.size()));
        return [Doc] { delete Doc; };
    });
    for (auto _ : State) {
        auto* Doc = new pugi::xml_document;
        Doc->load_buffer(F.constData(), size_t(F.size()));
        State.PauseTiming();
        delete Doc;
        State.ResumeTiming();
    }
    SetFileCounters(State);
    State.counters["doc_x_file"] = double(DocBytes) / double(F.size());
}

void BM_Load_libxml2(benchmark::State& State)
{
    const QByteArray& F = PlaylistsFile();
    const auto Load = [&] {
        return xmlReadMemory(
            F.constData(), int(F.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    };
    const size_t DocBytes = RetainedBytes([&] {
        xmlDocPtr Doc = Load();
        return [Doc] { xmlFreeDoc(Doc); };
    });
    for (auto _ : State) {
        xmlDocPtr Doc = Load();
        State.PauseTiming();
        xmlFreeDoc(Doc);
        State.ResumeTiming();
    }
    SetFileCounters(State);
    State.counters["doc_x_file"] = double(DocBytes) / double(F.size());
}

// The ceiling for a tree of UTF-16 strings: pugixml's parse plus one QString per name, value and text.
void BM_Load_pugixml_QString(benchmark::State& State)
{
    const QByteArray& F = PlaylistsFile();
    const auto Load = [&] {
        auto* Doc = new pugi::xml_document;
        Doc->load_buffer(F.constData(), size_t(F.size()));
        auto* Strings = new std::vector<QString>;
        std::vector<pugi::xml_node> Stack { Doc->document_element() };
        while (!Stack.empty()) {
            const pugi::xml_node N = Stack.back();
            Stack.pop_back();
            if (N.type() == pugi::node_element) {
                Strings->push_back(QString::fromUtf8(N.name()));
                for (const pugi::xml_attribute A : N.attributes()) {
                    Strings->push_back(QString::fromUtf8(A.name()));
                    Strings->push_back(QString::fromUtf8(A.value()));
                }
                for (const pugi::xml_node C : N.children())
                    Stack.push_back(C);
            } else {
                Strings->push_back(QString::fromUtf8(N.value()));
            }
        }
        return [Doc, Strings] {
            delete Strings;
            delete Doc;
        };
    };
    const size_t DocBytes = RetainedBytes(Load);
    for (auto _ : State) {
        const auto Free = Load();
        State.PauseTiming();
        Free();
        State.ResumeTiming();
    }
    SetFileCounters(State);
    State.counters["doc_x_file"] = double(DocBytes) / double(F.size());
}

void BM_Save_TXMLUnicode(benchmark::State& State)
{
    const QByteArray& F = PlaylistsFile();
    TXMLUnicode Xml;
    Xml.LoadFromBuffer(F.constData(), F.size());
    QByteArray Out;
    for (auto _ : State) {
        Xml.SaveToString(Out);
        benchmark::DoNotOptimize(Out.data());
    }
    SetFileCounters(State);
}

struct TStringWriter : pugi::xml_writer {
    std::string Out;
    void write(const void* Data, size_t Size) override { Out.append(static_cast<const char*>(Data), Size); }
};

void BM_Save_pugixml(benchmark::State& State)
{
    const QByteArray& F = PlaylistsFile();
    pugi::xml_document Doc;
    Doc.load_buffer(F.constData(), size_t(F.size()));
    for (auto _ : State) {
        TStringWriter W;
        Doc.save(W, "", pugi::format_raw);
        benchmark::DoNotOptimize(W.Out.data());
    }
    SetFileCounters(State);
}

// Peak resident memory of one TXMLUnicode load, from a reset high-water mark.
void BM_PeakMemory_TXMLUnicode(benchmark::State& State)
{
    const QByteArray& F = PlaylistsFile();
    const auto ReadKb = [](const char* Key) {
        std::ifstream Status("/proc/self/status");
        std::string Line;
        while (std::getline(Status, Line))
            if (Line.rfind(Key, 0) == 0)
                return std::stol(Line.substr(std::strlen(Key)));
        return 0L;
    };
    long PeakKb = 0;
    for (auto _ : State) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current VmRSS
        const long BaseKb = ReadKb("VmRSS:");
        {
            TXMLUnicode Xml;
            Xml.LoadFromBuffer(F.constData(), F.size());
            PeakKb = ReadKb("VmHWM:") - BaseKb;
        }
    }
    State.counters["peak_MB"] = double(PeakKb) * 1024 / 1e6;
    State.counters["peak_x_file"] = double(PeakKb) * 1024 / double(F.size());
    State.counters["file_MB"] = double(F.size()) / 1e6;
}

} // namespace

BENCHMARK(BM_Load_TXMLUnicode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_pugixml_QString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_TXMLUnicode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory_TXMLUnicode)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
