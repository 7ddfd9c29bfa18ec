#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Process-wide configuration store, filled once at start from the ".env" asset.
class AppConfig {
public:
    // Reads Assets::path(".env"); throws AppException("file not found" / "empty file").
    static void load();
    // Parses the text and fills the store (tests); an empty text throws "empty file".
    static void loadText(const QString& text);
    // The stored value of the key; throws AppException while the store is not initialised.
    static std::optional<QString> value(const QString& key);
    // The trimmed value of the key, "" when absent.
    static QString get(const QString& key);
    static bool isInitialized();
    // The key=value parser: pairs in file order, first definition of a key only.
    static std::vector<std::pair<QString, QString>> parse(const QString& text);
    static void resetForTesting();
};
