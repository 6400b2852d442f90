#include "XmlReader.h"

#include <string>

namespace tolvane
{
namespace
{
    constexpr int maxDepth = 256;

    class Reader
    {
    public:
        explicit Reader (std::string source)
            : s (std::move (source)) {}

        std::unique_ptr<juce::XmlElement> document()
        {
            skipMisc (true);

            if (! startsWith ("<") || failed)
                return {};

            auto root = element (0);
            return failed ? nullptr : std::move (root);
        }

    private:
        bool startsWith (const char* prefix) const { return s.compare (pos, std::char_traits<char>::length (prefix), prefix) == 0; }
        bool atEnd() const { return pos >= s.size(); }
        static bool isSpace (unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        static bool isNameStart (unsigned char c) { return std::isalpha (c) != 0 || c == '_' || c == ':' || c >= 0x80; }
        static bool isNameChar (unsigned char c) { return isNameStart (c) || std::isdigit (c) != 0 || c == '-' || c == '.'; }

        void fail() { failed = true; }

        void skipSpace()
        {
            while (! atEnd() && isSpace ((unsigned char) s[pos]))
                ++pos;
        }

        /** Skips to just past the terminator; fails when there is none. */
        void skipPast (const char* terminator)
        {
            const auto end = s.find (terminator, pos);

            if (end == std::string::npos)
            {
                fail();
                pos = s.size();
                return;
            }

            pos = end + std::char_traits<char>::length (terminator);
        }

        /** White space, comments and processing instructions; before the root also the
            declaration and a document type. */
        void skipMisc (bool beforeRoot)
        {
            for (;;)
            {
                skipSpace();

                if (startsWith ("<!--"))
                {
                    pos += 4;
                    skipPast ("-->");
                }
                else if (startsWith ("<?"))
                {
                    pos += 2;
                    skipPast ("?>");
                }
                else if (beforeRoot && startsWith ("<!DOCTYPE"))
                {
                    skipDoctype();
                }
                else
                {
                    return;
                }

                if (failed)
                    return;
            }
        }

        void skipDoctype()
        {
            int brackets = 0;

            for (pos += 9; ! atEnd(); ++pos)
            {
                const char c = s[pos];

                if (c == '[')
                    ++brackets;
                else if (c == ']')
                    --brackets;
                else if (c == '>' && brackets <= 0)
                {
                    ++pos;
                    return;
                }
            }

            fail();
        }

        std::string name()
        {
            const auto start = pos;

            if (atEnd() || ! isNameStart ((unsigned char) s[pos]))
            {
                fail();
                return {};
            }

            while (! atEnd() && isNameChar ((unsigned char) s[pos]))
                ++pos;

            return s.substr (start, pos - start);
        }

        static void appendUtf8 (std::string& out, juce::uint32 c)
        {
            if (c < 0x80)
                out += (char) c;
            else if (c < 0x800)
            {
                out += (char) (0xc0 | (c >> 6));
                out += (char) (0x80 | (c & 0x3f));
            }
            else if (c < 0x10000)
            {
                out += (char) (0xe0 | (c >> 12));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
            else
            {
                out += (char) (0xf0 | (c >> 18));
                out += (char) (0x80 | ((c >> 12) & 0x3f));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
        }

        /** An entity or character reference, at '&'; appends what it stands for. */
        void reference (std::string& out)
        {
            const auto end = s.find (';', pos);

            if (end == std::string::npos || end - pos > 12)
            {
                fail();
                return;
            }

            const auto ref = s.substr (pos + 1, end - pos - 1);
            pos = end + 1;

            if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "amp")
                out += '&';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (ref.size() > 1 && ref[0] == '#')
            {
                const bool hex = ref[1] == 'x';
                const auto digits = ref.substr (hex ? 2 : 1);
                juce::uint32 value = 0;

                if (digits.empty())
                    return fail();

                for (const char d : digits)
                {
                    const int v = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) d) : (std::isdigit ((unsigned char) d) ? d - '0' : -1);

                    if (v < 0 || value > 0x10ffff)
                        return fail();

                    value = value * (hex ? 16u : 10u) + (juce::uint32) v;
                }

                if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                    return fail();

                appendUtf8 (out, value);
            }
            else
            {
                fail();
            }
        }

        std::string quoted()
        {
            if (atEnd() || (s[pos] != '"' && s[pos] != '\''))
            {
                fail();
                return {};
            }

            const char quote = s[pos++];
            std::string value;

            while (! failed)
            {
                if (atEnd() || s[pos] == '<')
                {
                    fail();
                    break;
                }

                const char c = s[pos];

                if (c == quote)
                {
                    ++pos;
                    break;
                }

                if (c == '&')
                    reference (value);
                else
                {
                    value += c;
                    ++pos;
                }
            }

            return value;
        }

        static juce::String toString (const std::string& utf8) { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); }

        std::unique_ptr<juce::XmlElement> element (int depth)
        {
            if (depth > maxDepth)
            {
                fail();
                return {};
            }

            ++pos; // '<'
            const auto tag = name();

            if (failed)
                return {};

            auto node = std::make_unique<juce::XmlElement> (toString (tag));

            for (;;)
            {
                const auto before = pos;
                skipSpace();

                if (startsWith ("/>"))
                {
                    pos += 2;
                    return node;
                }

                if (startsWith (">"))
                {
                    ++pos;
                    break;
                }

                if (pos == before) // attributes are separated by white space
                    return fail(), nullptr;

                const auto attribute = name();
                skipSpace();

                if (failed || atEnd() || s[pos] != '=')
                    return fail(), nullptr;

                ++pos;
                skipSpace();
                const auto value = quoted();

                if (failed)
                    return {};

                node->setAttribute (toString (attribute), toString (value));
            }

            content (*node, tag, depth);
            return failed ? nullptr : std::move (node);
        }

        void content (juce::XmlElement& parent, const std::string& tag, int depth)
        {
            std::string text;

            const auto flushText = [&]
            {
                if (juce::String (toString (text)).containsNonWhitespaceChars())
                    parent.addChildElement (juce::XmlElement::createTextElement (toString (text)));

                text.clear();
            };

            while (! failed)
            {
                if (atEnd())
                    return fail();

                if (startsWith ("</"))
                {
                    flushText();
                    pos += 2;
                    const auto closing = name();
                    skipSpace();

                    if (failed || closing != tag || atEnd() || s[pos] != '>')
                        return fail();

                    ++pos;
                    return;
                }

                if (startsWith ("<!--"))
                {
                    pos += 4;
                    skipPast ("-->");
                }
                else if (startsWith ("<![CDATA["))
                {
                    pos += 9;
                    const auto end = s.find ("]]>", pos);

                    if (end == std::string::npos)
                        return fail();

                    flushText();
                    parent.addChildElement (juce::XmlElement::createTextElement (toString (s.substr (pos, end - pos))));
                    pos = end + 3;
                }
                else if (startsWith ("<?"))
                {
                    pos += 2;
                    skipPast ("?>");
                }
                else if (startsWith ("<"))
                {
                    flushText();

                    if (auto child = element (depth + 1))
                        parent.addChildElement (child.release());
                }
                else if (s[pos] == '&')
                {
                    reference (text);
                }
                else
                {
                    text += s[pos++];
                }
            }
        }

        std::string s;
        size_t pos = 0;
        bool failed = false;
    };
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlStrictly (const juce::String& text)
{
    return Reader (text.toStdString()).document();
}
} // namespace tolvane
