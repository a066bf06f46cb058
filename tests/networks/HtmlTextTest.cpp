#include "networks/HtmlText.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
    const char* Html;
    THtmlLinks Links;
    const char* Text;
};

} // namespace

TEST(HtmlText, TurnsPostMarkupIntoOneLineOfPlainText)
{
    const TCase cases[] = {
        // Paragraphs and line breaks become one space; runs of spaces collapse; the ends are trimmed.
        { "<p>  First   line</p><p>second<br>third<br/>\n fourth </p>", hlPlain,
            "First line second third fourth" },
        { "a &amp; b &lt;c&gt; &quot;d&quot; &#39;e&#39; caf&eacute; &#x1F600; &hellip;", hlPlain,
            "a & b <c> \"d\" 'e' caf\u00e9 \U0001F600 \u2026" },
        // Unknown or broken references stay as written.
        { "AT&T &bogus; &#xZZ; &#0; & done", hlPlain, "AT&T &bogus; &#xZZ; &#0; & done" },
        { "<style>p { color: red }</style><script>alert('x')</script>kept<!-- note -->", hlPlain, "kept" },
        { "<ul><li>one</li><li>two</li></ul>", hlPlain, "one two" },
        // Broken markup is read as far as it makes sense.
        { "price < 5 and <b>bold", hlPlain, "price < 5 and bold" },
        { "<p>unclosed <a href=\"x\"", hlPlain, "unclosed <a href=\"x\"" },
        // Mastodon shows the visible part of a link and an ellipsis after the shortened part.
        { "<p><a href=\"https://www.example.com/a/very/long/path\"><span "
          "class=\"invisible\">https://www.</span>"
          "<span class=\"ellipsis\">example.com/a/very</span><span class=\"invisible\">/long/path</span></a> "
          "end</p>",
            hlMastodon, "example.com/a/very\u2026 end" },
        { "<a href=\"https://x.example\"><span class=\"invisible\">https://</span><span "
          "class=\"\">x.example</span>"
          "<span class=\"invisible\"></span></a>",
            hlMastodon, "x.example" },
        // A span left open by its markup ends with its link.
        { "<a href=\"u\"><span class=\"invisible\">hidden</a> shown", hlMastodon, "shown" },
        { "<span class=\"invisible\">not Mastodon</span>", hlPlain, "not Mastodon" },
        { "", hlPlain, "" },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Html);
        EXPECT_EQ(HtmlToPlainText(QString::fromUtf8(item.Html), item.Links), QString::fromUtf8(item.Text));
    }
}
