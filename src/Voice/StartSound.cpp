#include "Voice/StartSound.h"

#include <QSoundEffect>
#include <QUrl>

void playStartSound()
{
    static QSoundEffect* sound = [] {
        auto* effect = new QSoundEffect;  // kept for the process, like the session it serves
        effect->setSource(QUrl(QStringLiteral("qrc:/voice/tink.wav")));
        effect->setVolume(0.5f);
        return effect;
    }();
    sound->play();
}
