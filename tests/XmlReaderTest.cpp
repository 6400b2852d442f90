#include "engine/XmlReader.h"

#include <gtest/gtest.h>

using tolvane::parseXmlStrictly;

TEST (XmlReader, WellFormedDocumentsReadAsTheFrameworkReadsThem)
{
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
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false)) << text << "\nours:   " << ours->toString() << "\ntheirs: " << theirs->toString();
    }
}

TEST (XmlReader, WhatFollowsTheDocumentElementIsNotRead)
{
    const auto xml = parseXmlStrictly ("<a x=\"1\"/> trailing <junk");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("x"), "1");
}

TEST (XmlReader, MalformedDocumentsGiveNothing)
{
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

    EXPECT_EQ (parseXmlStrictly (deep), nullptr);

    juce::String fine;

    for (int i = 0; i < 50; ++i)
        fine << "<a>";

    for (int i = 0; i < 50; ++i)
        fine << "</a>";

    EXPECT_NE (parseXmlStrictly (fine), nullptr);
}
