#include "Core/Settings/SiteAddress.h"

#include <gtest/gtest.h>

using namespace moxly;

TEST(SiteAddress, ATypedSiteOrAddressKeepsOnlyItsHost)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  \tHTTPS://www.Example.COM\t ", "example.com"},
        {"https://bank.example/", "bank.example"},
        {"http://bank.example:8443/login?next=%2F#top", "bank.example"},
        {"bank.example:8080/a", "bank.example"},
        {"me@mail.example", "mail.example"},
        {"bank.example.", "bank.example"},
        {"ftp://files.example", "files.example"},
        {"news.www.site.org", "news.www.site.org"},
        {"wwww.example.com", "wwww.example.com"},
        {"a.com https://b.com", ""},
        {"   ", ""},
        {"\nexample.com", ""},
        {"https:///path", ""},
    };
    for (const auto& [typed, host] : cases)
        EXPECT_EQ(SiteAddress::host(QString::fromUtf8(typed)), QString::fromUtf8(host)) << typed;
}

TEST(SiteAddress, EntriesStoredAsAddressesNameTheirHost)
{
    const QSet<QString> sites = {QStringLiteral("bank.example/"), QStringLiteral("http://mail.example:8080/inbox"),
                                 QStringLiteral("wiki.example"), QStringLiteral("wexample.com")};
    for (const char* domain : {"bank.example", "mail.example", "Wiki.Example", "wiki.example."})
        EXPECT_TRUE(SiteAddress::listed(sites, QString::fromUtf8(domain))) << domain;
    for (const char* domain : {"example.com", "bank.example.org", "other.example"})
        EXPECT_FALSE(SiteAddress::listed(sites, QString::fromUtf8(domain))) << domain;

    const QSet<QString> twice = {QStringLiteral("bank.example"), QStringLiteral("https://bank.example/"),
                                 QStringLiteral("mail.example")};
    EXPECT_EQ(SiteAddress::without(twice, QStringLiteral("bank.example")), QSet<QString>{QStringLiteral("mail.example")});
}
