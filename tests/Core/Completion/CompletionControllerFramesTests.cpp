// Fields in frames of a web page: the page of the tab decides whether its site is turned off and
// which site the status menu names, whatever frame the field sits in.
#include "FlowFixture.h"

using namespace moxly;
using namespace moxly::test;

TEST(FramedFields, ATurnedOffSiteStaysOffInItsFramesAndIsTheSiteNamed)
{
    struct Case {
        const char* name;
        QString frame; // the address of the frame holding the editor; empty: the editor is on the page
        int depth = 1; // levels between the editor and the web area that holds it
    };
    const QList<Case> cases = {
        {"an editor on the page", QString()},
        {"an editor in an about:blank frame", QStringLiteral("about:blank")},
        {"another site's editor framed in the page", QStringLiteral("https://editor.example/embed")},
        {"an editor 60 levels below the page", QString(), 60},
    };
    for (const Case& c : cases) {
        for (const bool disabled : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (disabled ? ", the site turned off" : ""));
            FlowHarness t;
            if (disabled)
                t.desk.settings.setDisabledDomains({QStringLiteral("bank.example")});
            SimApp& app = t.desk.sim.addApp(QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome"));
            SimElement& page =
                app.addWindow(QStringLiteral("Bank"), QRectF(100, 100, 800, 600)).addChild(QStringLiteral("AXWebArea"));
            page.set(QStringLiteral("AXURL"), QStringLiteral("https://www.bank.example/transfer"));
            SimElement* holder = &page;
            if (!c.frame.isEmpty()) {
                holder = &holder->addChild(QStringLiteral("AXGroup")).addChild(QStringLiteral("AXWebArea"));
                holder->set(QStringLiteral("AXURL"), c.frame);
            }
            for (int i = 1; i < c.depth; ++i)
                holder = &holder->addChild(QStringLiteral("AXGroup"));
            t.open(holder->addTextArea(QStringLiteral("Pay to"), QRectF(120, 140, 600, 300)));
            EXPECT_EQ(t.controller->frontDomain(), QStringLiteral("bank.example")) << "the site the status menu names";

            t.answers.push_back(QStringLiteral("my landlord"));
            t.desk.sim.userTypes(QStringLiteral(" "));
            t.pump(100);
            EXPECT_EQ(t.requests.size(), disabled ? 0 : 1);
            EXPECT_EQ(t.ghost.visible, !disabled);
        }
    }
}
