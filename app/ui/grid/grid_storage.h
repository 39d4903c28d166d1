// TGridStorage: where a grid's layout settings are kept (the form storage a
// grid's persistence object writes to). Values are texts under paths such as
// "Grid\Columns\Column_3.Width"; how a store lays them out is its own
// business. TUserSettingsGridStorage keeps them in the user's settings file.
//
// Booleans are written "True" / "False" and read without regard to case;
// a text that is no number or no Boolean reads as the default.
#ifndef MIROL_APP_UI_GRID_STORAGE_H
#define MIROL_APP_UI_GRID_STORAGE_H

#include <string>
#include <string_view>

class TUserSettings;

class TGridStorage {
 public:
  virtual ~TGridStorage() = default;

  //! The stored text, or `default_value` when the path holds none.
  virtual std::string ReadString(std::string_view path, std::string_view default_value) = 0;
  virtual void WriteString(std::string_view path, std::string_view value) = 0;

  int ReadInteger(std::string_view path, int default_value);
  void WriteInteger(std::string_view path, int value);
  bool ReadBoolean(std::string_view path, bool default_value);
  void WriteBoolean(std::string_view path, bool value);
};

class TUserSettingsGridStorage : public TGridStorage {
 public:
  //! The settings must outlive this object.
  explicit TUserSettingsGridStorage(TUserSettings& settings) : settings_(settings) {}

  std::string ReadString(std::string_view path, std::string_view default_value) override;
  void WriteString(std::string_view path, std::string_view value) override;

 private:
  TUserSettings& settings_;
};

#endif  // MIROL_APP_UI_GRID_STORAGE_H
