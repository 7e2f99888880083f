#include "Core/Field/TextInserter.h"
#include "Support/TextUtil.h"

namespace moxly {

void TextInserter::press(Events& events, uint16_t keyCode, const QString& text)
{
    for (bool down : {true, false}) {
        InputEvent event = InputEvent::keyboard(keyCode, down);
        event.unicode = text;
        event.sourceUserData = syntheticEventMarker;
        // Nothing can be done about a key that could not be posted; the next snapshot shows it.
        events.postKeyEvent(event);
    }
}

void TextInserter::type(Events& events, const QString& text)
{
    QString chunk;
    for (const QString& character : TextUtil::characters(text)) {
        if (!chunk.isEmpty() && chunk.size() + character.size() > chunkUnits) {
            press(events, textKeyCode, chunk);
            chunk.clear();
        }
        chunk += character;
    }
    if (!chunk.isEmpty())
        press(events, textKeyCode, chunk);
}

void TextInserter::deleteBackward(Events& events, int count)
{
    for (int i = 0; i < count; ++i)
        press(events, deleteKeyCode, QString());
}

} // namespace moxly
