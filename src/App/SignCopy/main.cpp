// The build's signing tool: signs a copy's folder (its executable and Info.json) with the maker's
// Ed25519 key, or prints the key's public half in the Info.json form.
#include "App/AppCopySignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace Vorazar;

int main(int argc, char **argv)
{
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    const bool printsKey = arguments.size() == 2 && arguments.first() == QLatin1String("--public-key");
    if (arguments.size() != 2) {
        err << "usage: vorazar-sign-copy FOLDER PRIVATE_KEY.pem | --public-key PRIVATE_KEY.pem\n";
        return 2;
    }
    QFile keyFile(arguments.at(1));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        err << "vorazar-sign-copy: cannot read " << keyFile.fileName() << ": " << keyFile.errorString() << '\n';
        return 1;
    }
    const QByteArray key = keyFile.readAll();
    if (printsKey) {
        const auto publicKey = AppCopySignature::publicKey(key);
        if (!publicKey) {
            err << "vorazar-sign-copy: " << publicKey.error() << '\n';
            return 1;
        }
        QTextStream(stdout) << *publicKey << '\n';
        return 0;
    }
    if (const auto signedCopy = AppCopySignature::signFolder(arguments.first(), key); !signedCopy) {
        err << "vorazar-sign-copy: " << signedCopy.error() << '\n';
        return 1;
    }
    return 0;
}
