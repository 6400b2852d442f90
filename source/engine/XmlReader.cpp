#include "XmlReader.h"

#include <expat.h>

#include <string>
#include <vector>

namespace tolvane
{
namespace
{
    juce::String fromUtf8 (const XML_Char* text, std::size_t length)
    {
        // Expat hands out only well-formed UTF-8.
        return juce::String::fromUTF8 (text, (int) length);
    }

    /** Builds the element tree from Expat's events. Children are collected per open element
        and linked once it closes, front to back, so that building takes linear time: the
        framework's own append walks the whole list of children every time. */
    class TreeBuilder
    {
    public:
        explicit TreeBuilder (XML_Parser p)
            : parser (p)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characters);
            XML_SetCdataSectionHandler (parser, startCdata, endCdata);

            // Entities of the document's own invite amplification; real files have none.
            XML_SetEntityDeclHandler (parser, entityDeclaration);
            XML_SetSkippedEntityHandler (parser, skippedEntity);
        }

        std::unique_ptr<juce::XmlElement> takeDocument() { return std::move (document); }
        bool refused() const { return failed; }
        int nodesCreated() const { return nodes; }

    private:
        struct Open
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
            std::string text;
        };

        static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

        void refuse()
        {
            failed = true;
            XML_StopParser (parser, XML_FALSE);
        }

        bool countNode()
        {
            if (++nodes > XmlLimits::maxNodes)
                refuse();

            return ! failed;
        }

        /** Text between markup becomes a text element when it holds more than white space,
            as the framework keeps it. */
        void flushText (Open& open)
        {
            if (! open.text.empty())
            {
                const auto text = fromUtf8 (open.text.data(), open.text.size());
                open.text.clear();

                if (text.containsNonWhitespaceChars() && countNode())
                    open.children.emplace_back (juce::XmlElement::createTextElement (text));
            }
        }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& b = of (userData);

            if (b.failed)
                return;

            if ((int) b.stack.size() > XmlLimits::maxDepth || ! b.countNode())
                return b.refuse();

            if (! b.stack.empty())
                b.flushText (b.stack.back());

            auto element = std::make_unique<juce::XmlElement> (fromUtf8 (name, std::char_traits<char>::length (name)));

            for (int i = 0; attributes[i] != nullptr; i += 2)
            {
                // Adding an attribute walks the ones already there.
                if (i / 2 >= XmlLimits::maxAttributes)
                    return b.refuse();

                element->setAttribute (juce::Identifier (fromUtf8 (attributes[i], std::char_traits<char>::length (attributes[i]))),
                                       fromUtf8 (attributes[i + 1], std::char_traits<char>::length (attributes[i + 1])));
            }

            b.stack.push_back ({ std::move (element), {}, {} });
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& b = of (userData);

            if (b.failed)
                return;

            auto open = std::move (b.stack.back());
            b.stack.pop_back();
            b.flushText (open);

            for (auto child = open.children.rbegin(); child != open.children.rend(); ++child)
                open.element->prependChildElement (child->release());

            if (! b.stack.empty())
            {
                b.stack.back().children.push_back (std::move (open.element));
                return;
            }

            // The document element is complete: what follows is not read.
            b.document = std::move (open.element);
            XML_StopParser (b.parser, XML_FALSE);
        }

        static void XMLCALL characters (void* userData, const XML_Char* text, int length)
        {
            auto& b = of (userData);

            if (b.failed || b.stack.empty())
                return;

            (b.inCdata ? b.cdata : b.stack.back().text).append (text, (size_t) length);
        }

        static void XMLCALL startCdata (void* userData)
        {
            auto& b = of (userData);

            if (! b.failed && ! b.stack.empty())
                b.flushText (b.stack.back());

            b.inCdata = true;
            b.cdata.clear();
        }

        static void XMLCALL endCdata (void* userData)
        {
            auto& b = of (userData);
            b.inCdata = false;

            // A CDATA section is a text element of its own, even an empty one.
            if (! b.failed && ! b.stack.empty() && b.countNode())
                b.stack.back().children.emplace_back (juce::XmlElement::createTextElement (fromUtf8 (b.cdata.data(), b.cdata.size())));
        }

        static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            of (userData).refuse();
        }

        static void XMLCALL skippedEntity (void* userData, const XML_Char*, int)
        {
            of (userData).refuse();
        }

        XML_Parser parser;
        std::vector<Open> stack;
        std::unique_ptr<juce::XmlElement> document;
        std::string cdata;
        bool inCdata = false;
        bool failed = false;
        int nodes = 0;
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser p) const { XML_ParserFree (p); }
    };
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlStrictly (const void* data, std::size_t size, XmlReadStats* stats)
{
    if (data == nullptr || size == 0 || size > XmlLimits::maxBytes)
        return {};

    // UTF-16 announces itself with a byte-order mark; everything else is read as UTF-8, whatever
    // the declaration says, as the framework reads it.
    const auto* bytes = static_cast<const unsigned char*> (data);
    const bool utf16 = size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate (utf16 ? nullptr : "UTF-8"));

    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get());
    const auto status = XML_Parse (parser.get(), static_cast<const char*> (data), (int) size, XML_TRUE);

    if (stats != nullptr)
    {
        stats->nodesCreated = builder.nodesCreated();
        stats->bytesParsed = (std::size_t) XML_GetCurrentByteIndex (parser.get());
    }

    // Stopping after the document element reports an abort; anything else that stopped the
    // parser is a refusal.
    const bool complete = status == XML_STATUS_OK || XML_GetErrorCode (parser.get()) == XML_ERROR_ABORTED;

    if (builder.refused() || ! complete)
        return {};

    return builder.takeDocument();
}

std::unique_ptr<juce::XmlElement> parseXmlStrictly (const juce::String& text, XmlReadStats* stats)
{
    const auto* utf8 = text.toRawUTF8();
    return parseXmlStrictly (utf8, std::char_traits<char>::length (utf8), stats);
}
} // namespace tolvane
