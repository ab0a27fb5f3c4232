/*
 * Looks up button titles in a constant table with one row per language and one column per title.
 * localizedString takes the first preferred language tag, localizationTableFor turns it into a row
 * name, and buttonTitleIn picks the row and then the column. A miss at either step comes back as
 * an empty optional, which localizedString replaces with the key itself. Nothing here changes
 * after initialization, so the calls need no particular order.
 */
#include "runtime/core/button_titles.h"

#include <cstring>
#include <vector>


namespace vorel {
namespace {

struct TitleRow {
  const char* table;
  const char* cancel;
  const char* next;
  const char* search;
  const char* go;
  const char* send;
  const char* done;
};

// The titles phone keyboards and alerts show in each language.
const TitleRow kTitles[] = {
    {"English", "Cancel", "Next", "Search", "Go", "Send", "Done"},
    {"French", "Annuler", "Suivant", "Rechercher", "Aller", "Envoyer", "OK"},
    {"German", "Abbrechen", "Weiter", "Suchen", "Öffnen", "Senden", "Fertig"},
    {"Spanish", "Cancelar", "Siguiente", "Buscar", "Ir", "Enviar", "OK"},
    {"Italian", "Annulla", "Avanti", "Cerca", "Vai", "Invia", "Fine"},
    {"Japanese", "キャンセル", "次へ", "検索", "開く", "送信", "完了"},
    {"zh_CN", "取消", "下一步", "搜索", "前往", "发送", "完成"},
    {"zh_TW", "取消", "下一步", "搜尋", "前往", "傳送", "完成"},
    {"ko", "취소", "다음", "검색", "이동", "보내기", "완료"},
    {"pt", "Cancelar", "Seguinte", "Pesquisar", "Ir", "Enviar", "OK"},
    {"pt-BR", "Cancelar", "Seguinte", "Buscar", "Ir", "Enviar", "OK"},
    {"ru", "Отменить", "Далее", "Найти", "Перейти", "Отправить", "Готово"},
    {"nl", "Annuleer", "Volgende", "Zoek", "Ga", "Verstuur", "Gereed"},
};

// The match is exact and case-sensitive, so "pt-BR" finds its own row and not that of "pt".
const TitleRow* findRow(const std::string& table) {
  for (const TitleRow& row : kTitles) {
    if (table == row.table) return &row;
  }
  return nullptr;
}

const char* titleOf(const TitleRow& row, const std::string& key) {
  if (key == "Cancel") return row.cancel;
  if (key == "Next") return row.next;
  if (key == "Search") return row.search;
  if (key == "Go") return row.go;
  if (key == "Send") return row.send;
  if (key == "Done") return row.done;
  return nullptr;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// The tests run from top to bottom and the first hit wins: "fr-CA" gives "French", while "ko-KR"
// matches none and is returned whole for buttonTitleIn to shorten.
std::string localizationTableFor(const std::string& tag) {
  if (contains(tag, "zh-Hans")) return "zh_CN";
  if (contains(tag, "en")) return "English";
  if (contains(tag, "fr")) return "French";
  if (contains(tag, "zh-Hant")) return "zh_TW";
  if (contains(tag, "ja")) return "Japanese";
  if (contains(tag, "es")) return "Spanish";
  if (contains(tag, "it")) return "Italian";
  if (contains(tag, "de")) return "German";
  return tag;
}

std::optional<std::string> buttonTitleIn(const std::string& table, const std::string& key) {
  const TitleRow* row = findRow(table);
  if (row == nullptr) {
    // "ko-KR" has no row of its own, so the part before the first dash, "ko", is tried.
    size_t dash = table.find('-');
    if (dash != std::string::npos) row = findRow(table.substr(0, dash));
  }
  if (row == nullptr) return std::nullopt;
  const char* title = titleOf(*row, key);
  // An unknown key has no column; a std::string must not be built from its null pointer.
  if (title == nullptr) return std::nullopt;
  return std::string(title);
}

std::string localizedString(const std::vector<std::string>& languages, const std::string& key) {
  // front() needs a non-empty list. Later languages are not tried: for "sv" then "fr", "Cancel"
  // stays "Cancel".
  if (languages.empty()) return key;
  return buttonTitleIn(localizationTableFor(languages.front()), key).value_or(key);
}

}  // namespace vorel
