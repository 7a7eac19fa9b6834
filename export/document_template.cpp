/*
 * Reads a template file whole, splits it at the first content marker into head and tail, and puts
 * the escaped title in the head. LoadExportTemplates builds each title from a fixed prefix plus
 * the owner's name, then loads the five templates in a fixed order, stopping at the first that
 * cannot be read.
 */
#include "export/document_template.h"

#include "export/html_text.h"
#include "platform/data_folders.h"
#include "platform/file_ops.h"
#include "platform/folders.h"

namespace vesmar {

namespace {

// Templates are small pages; anything larger is not one of ours.
constexpr std::uint64_t kTemplateLimit = 4 * 1024 * 1024;
constexpr std::string_view kContentMarker = "{|content|}";

}  // namespace

std::optional<DocumentTemplate> LoadDocumentTemplate(const std::filesystem::path& file, std::u16string_view title) {
  auto bytes = ReadWholeFile(file, kTemplateLimit);
  if (!bytes) return std::nullopt;
  DocumentTemplate result;
  // Only the first marker splits the page; any later marker stays in the tail as plain text.
  // Without a marker the whole file is the head and the tail stays empty.
  const auto marker = bytes->find(kContentMarker);
  if (marker == std::string::npos) {
    result.head = std::move(*bytes);
  } else {
    result.head = bytes->substr(0, marker);
    result.tail = bytes->substr(marker + kContentMarker.size());
  }
  // The title goes in after the split, so a "{|title|}" in the tail is left as it is.
  ReplaceAll(result.head, "{|title|}", HtmlEscape(title));
  return result;
}

Status LoadExportTemplates(const std::filesystem::path& folder, std::u16string_view ownerName,
                           ExportTemplates& templates, std::filesystem::path* missing) {
  struct Item {
    std::string_view file;
    std::u16string_view titlePrefix;
    DocumentTemplate* target;
  };
  const Item items[] = {
      {kCallHistoryTemplate, u"iPhone's Call History of ", &templates.calls},
      {kNotesTemplate, u"iPhone's Notes of ", &templates.notes},
      {kContactsTemplate, u"iPhone's Contacts of ", &templates.contacts},
      {kMessagesTemplate, u"iPhone's Messages of ", &templates.messages},
      {kWhatsAppTemplate, u"iPhone's WhatsApp Messages of ", &templates.whatsApp},
  };
  for (const auto& item : items) {
    const auto path = folder / item.file;
    auto loaded = LoadDocumentTemplate(path, std::u16string(item.titlePrefix) + std::u16string(ownerName));
    // Returns at the first failure: templates loaded before it stay assigned in `templates`, and
    // the later ones are left untouched.
    if (!loaded) {
      if (missing) *missing = path;
      return Status::NotFound("the document template " + path.string() + " cannot be read");
    }
    *item.target = std::move(*loaded);
  }
  return Status();
}

std::filesystem::path DefaultTemplateFolder() { return ProgramDataPath("template"); }

}  // namespace vesmar
