/*
 * Tests parseXmlStrictly, which takes either a string or raw bytes with a length, plus an optional
 * XmlReadStats that counts the nodes it made. Well-formed input must give the same tree as
 * juce::parseXML. Malformed, too deep or over-limit input must give nullptr, and the node count
 * shows how much work was done before a refusal. The limits come from XmlLimits: maxNodes,
 * maxAttributes and maxBytes.
 */
#include "engine/XmlReader.h"

#include <gtest/gtest.h>

using tolvane::parseXmlStrictly;

TEST (XmlReader, WellFormedDocumentsReadAsTheFrameworkReadsThem)
{
    // These cover entities and character references, single quotes, comments, processing
    // instructions, CDATA, a DOCTYPE with an internal subset, loose whitespace, and names with
    // colons and dots.
    const char* documents[] = {
        "<PARAMETERS/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS uiCurrentPresetName=\"A &amp; B &lt;1&gt; &quot;q&quot; &apos;s&apos;\">\r\n  <PARAM id=\"power\" value=\"1.0\"/>\r\n  <PARAM id='target' value='-15.0'/>\r\n</PARAMETERS>\r\n",
        "<!-- a comment --><?pi stuff?><ROOT a=\"&#65;&#x42;&#x263a;\"><CHILD><GRAND x=\"1\"/></CHILD>text<![CDATA[ <raw> ]]><!-- inside --></ROOT>",
        "<!DOCTYPE ROOT [ <!ELEMENT ROOT ANY> ]><ROOT/>",
        "  <a b = \"1\"\n c=\"2\" ></a >",
        "<ns:a xml:lang=\"en\" data-x.y=\"\xc3\xa9\"/>",
    };

    for (const char* text : documents)
    {
        const auto ours = parseXmlStrictly (juce::String::fromUTF8 (text));
        const auto theirs = juce::parseXML (juce::String::fromUTF8 (text));
        ASSERT_NE (theirs, nullptr) << text;
        ASSERT_NE (ours, nullptr) << text;
        // The false argument means attribute order counts, so attributes must also come out in the
        // document's order.
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false)) << text << "\nours:   " << ours->toString() << "\ntheirs: " << theirs->toString();
    }
}

TEST (XmlReader, WhatFollowsTheDocumentElementIsNotRead)
{
    // Only the first element is read; the unterminated tag after it is never reached.
    const auto xml = parseXmlStrictly ("<a x=\"1\"/> trailing <junk");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("x"), "1");
}

TEST (XmlReader, MalformedDocumentsGiveNothing)
{
    // Each entry gives nullptr: empty or blank text, unclosed tags, unquoted or unseparated
    // attributes, mismatched end tags, an undeclared entity, a zero or surrogate character
    // reference, a raw < in an attribute, unterminated comments or CDATA, and a name starting with
    // a digit.
    const char* documents[] = {
        "",
        "   ",
        "not xml",
        "<a",
        "<a b=\"1\"",
        "<a b=1/>",
        "<a b=\"1\"c=\"2\"/>",
        "<a></b>",
        "<a><b></a></b>",
        "<a>&unknown;</a>",
        "<a b=\"&#0;\"/>",
        "<a b=\"&#xD800;\"/>",
        "<a b=\"<\"/>",
        "<a><!-- unterminated </a>",
        "<a><![CDATA[ unterminated </a>",
        "<1a/>",
        // Input on which the framework's own parser never returns.
        "<PARAMETEPARAMETERS><PARAM i`=\"target\" value<?x?>=d\r=x?>=d\r=\nRS><PARAM id=\"target\" value<?x\r",
    };

    for (const char* text : documents)
        EXPECT_EQ (parseXmlStrictly (text), nullptr) << text;
}

TEST (XmlReader, DeepNestingIsRefusedRatherThanOverflowingTheStack)
{
    juce::String deep;

    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    // The deep input is also unclosed, so this shows only that the parser returns without
    // exhausting the stack; the balanced 50-deep case shows the depth limit lies above 50.
    EXPECT_EQ (parseXmlStrictly (deep), nullptr);

    juce::String fine;

    for (int i = 0; i < 50; ++i)
        fine << "<a>";

    for (int i = 0; i < 50; ++i)
        fine << "</a>";

    EXPECT_NE (parseXmlStrictly (fine), nullptr);
}

TEST (XmlReader, ChildrenOfAnElementKeepTheirOrderAndAllCount)
{
    // Built back to front in linear time: the order must still be the document's.
    juce::String text ("<ROOT>");

    for (int i = 0; i < 5000; ++i)
        text << "<C i=\"" << i << "\"/>";

    text << "tail</ROOT>";
    tolvane::XmlReadStats stats;
    const auto xml = parseXmlStrictly (text, &stats);
    ASSERT_NE (xml, nullptr);
    // The trailing text is a child node too, hence 5001 children.
    ASSERT_EQ (xml->getNumChildElements(), 5001);
    EXPECT_EQ (stats.nodesCreated, 5002); // the root, 5000 children and the text

    int i = 0;

    for (auto* child : xml->getChildIterator())
    {
        if (i < 5000)
            EXPECT_EQ (child->getIntAttribute ("i", -1), i) << i;
        else
            EXPECT_EQ (child->getText(), "tail");

        ++i;
    }
}

TEST (XmlReader, HostileDocumentsAreRefusedAfterBoundedWork)
{
    using Limits = tolvane::XmlLimits;

    const auto repeated = [] (const char* open, const char* item, int count, const char* close)
    {
        std::string s (open);

        for (int i = 0; i < count; ++i)
            s += item;

        return s + close;
    };

    struct Case
    {
        const char* what;
        std::string text;
        int maxNodes; // the work done before the refusal, in nodes made
    };

    std::string manyAttributes ("<a");

    for (int i = 0; i < Limits::maxAttributes + 1; ++i)
        manyAttributes += " x" + std::to_string (i) + "=\"1\"";

    // Both DOCTYPEs that declare entities are refused before any node is made, while an undeclared
    // entity reference fails only after its element is made.
    const Case cases[] = {
        { "200,000 elements in a state", repeated ("<PARAMETERS>", "<PARAM/>", 200000, "</PARAMETERS>"), 0 }, // over the size limit, not parsed
        { "200,000 short elements", repeated ("<a>", "<b/>", 200000, "</a>"), Limits::maxNodes }, // under the size limit
        { "more elements than the limit", repeated ("<a>", "<b/>", Limits::maxNodes, "</a>"), Limits::maxNodes },
        { "more text sections than the limit", repeated ("<a>", "<![CDATA[]]>", Limits::maxNodes, "</a>"), Limits::maxNodes },
        { "more attributes than the limit", manyAttributes + "/>", 1 },
        { "entities that multiply", "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;\">]><a>&y;</a>", 0 },
        { "an entity from outside", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>", 0 },
        { "a reference to an entity it does not declare", "<!DOCTYPE a SYSTEM \"a.dtd\"><a>&x;</a>", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tolvane::XmlReadStats stats;
        EXPECT_EQ (parseXmlStrictly (c.text.data(), c.text.size(), &stats), nullptr);
        EXPECT_LE (stats.nodesCreated, c.maxNodes + 1);
    }

    // Just inside the limits is fine.
    const auto full = repeated ("<a>", "<b/>", Limits::maxNodes - 1, "</a>");
    // The near-limit document must also stay within maxBytes, or it would fail on size and not
    // show that the node limit holds off until it is reached.
    ASSERT_LE (full.size(), Limits::maxBytes);
    EXPECT_NE (parseXmlStrictly (full.data(), full.size()), nullptr);
}

TEST (XmlReader, BytesInUtf8WithAMarkOrUtf16AreRead)
{
    // The three bytes before the element are the UTF-8 byte order mark, which must be skipped.
    const char utf8WithMark[] = "\xef\xbb\xbf<a n=\"caf\xc3\xa9\"/>";
    const auto fromMarked = parseXmlStrictly (utf8WithMark, sizeof (utf8WithMark) - 1);
    ASSERT_NE (fromMarked, nullptr);
    EXPECT_EQ (fromMarked->getStringAttribute ("n"), juce::String::fromUTF8 ("caf\xc3\xa9"));

    // "<a n="é"/>" in UTF-16 little-endian, with its mark, as some editors save it.
    const juce::String text = juce::String ("<a n=\"") + juce::String::charToString ((juce::juce_wchar) 0xe9) + "\"/>";
    juce::MemoryOutputStream utf16;
    // 0xff then 0xfe is the little-endian UTF-16 mark; writeShort then writes each character in
    // little-endian order.
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);

    for (auto c : text)
        utf16.writeShort ((short) c);

    const auto fromUtf16 = parseXmlStrictly (utf16.getData(), utf16.getDataSize());
    ASSERT_NE (fromUtf16, nullptr);
    EXPECT_EQ (fromUtf16->getStringAttribute ("n"), juce::String::charToString ((juce::juce_wchar) 0xe9));

    // A mark with nothing after it and malformed UTF-8 sequences must all give nullptr.
    for (const char* bad : { "\xef\xbb\xbf", "<a n=\"\xc3\"/>", "<a>\xed\xa0\x80</a>" })
        EXPECT_EQ (parseXmlStrictly (bad, std::char_traits<char>::length (bad)), nullptr) << bad;
}
