// Parameters of the controller: normalised values (0..1), their plain form and text, and the
// container that lists them and finds them by id. User-interface thread only; a
// parameter's value is a plain double.
#pragma once

#include <map>
#include <vector>

#include "base/source/fobject.h"
#include "interfaces/ieditcontroller.h"

namespace Kestrafin::Qpn {

class Parameter : public FObject {
public:
    Parameter();
    explicit Parameter(const ParameterInfo& info);
    Parameter(const TChar* title, ParamID id, const TChar* units = nullptr, ParamValue defaultValueNormalized = 0.,
              int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, UnitID unitId = kRootUnitId,
              const TChar* shortTitle = nullptr);

    const ParameterInfo& getInfo() const { return info; }
    ParameterInfo& getInfo() { return info; }
    ParamValue getNormalized() const { return valueNormalized; }
    int32 getPrecision() const { return precision; }
    void setPrecision(int32 value) { precision = value; }

    // Clamps to [0, 1]; false (nothing stored, nobody told) for NaN or an unchanged value;
    // else stores it and reports the change (message 1) to the dependents.
    virtual bool setNormalized(ParamValue v);
    // "On"/"Off" for one step, else the value with precision decimals.
    virtual void toString(ParamValue valueNormalized, String128 string) const;
    // Reads a number straight into valueNormalized; a text without a number keeps the
    // parameter's current value.
    virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
    virtual ParamValue toPlain(ParamValue valueNormalized) const { return valueNormalized; }
    virtual ParamValue toNormalized(ParamValue plainValue) const { return plainValue; }

    KESTRAFIN_OBJ_METHODS(Parameter, FObject)

protected:
    ParameterInfo info{};
    ParamValue valueNormalized = 0.;
    int32 precision = 4;
};

class RangeParameter : public Parameter {
public:
    RangeParameter(const ParameterInfo& paramInfo, ParamValue min, ParamValue max);
    RangeParameter(const TChar* title, ParamID id, const TChar* units = nullptr, ParamValue minPlain = 0.,
                   ParamValue maxPlain = 1., ParamValue defaultValuePlain = 0., int32 stepCount = 0,
                   int32 flags = ParameterInfo::kCanAutomate, UnitID unitId = kRootUnitId,
                   const TChar* shortTitle = nullptr);

    virtual ParamValue getMin() const { return minPlain; }
    virtual void setMin(ParamValue value) { minPlain = value; }
    virtual ParamValue getMax() const { return maxPlain; }
    virtual void setMax(ParamValue value) { maxPlain = value; }

    void toString(ParamValue valueNormalized, String128 string) const override;
    bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
    ParamValue toPlain(ParamValue valueNormalized) const override;
    ParamValue toNormalized(ParamValue plainValue) const override;

    KESTRAFIN_OBJ_METHODS(RangeParameter, Parameter)

protected:
    ParamValue minPlain = 0.;
    ParamValue maxPlain = 1.;
};

// A list of texts; n strings give n - 1 steps.
class StringListParameter : public Parameter {
public:
    StringListParameter(const TChar* title, ParamID id, const TChar* units = nullptr,
                        int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                        UnitID unitId = kRootUnitId, const TChar* shortTitle = nullptr);
    ~StringListParameter() override;

    // Appends a copy; the step count rises by one (not when the copy cannot be made).
    virtual void appendString(const TChar* string);
    // False for an index outside the list, a null entry or a failed copy.
    virtual bool replaceString(int32 index, const TChar* string);

    int32 stringCount() const { return int32(strings.size()); }

    void toString(ParamValue valueNormalized, String128 string) const override;
    // Exact comparison with each string; false when none matches.
    bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
    ParamValue toPlain(ParamValue valueNormalized) const override;
    ParamValue toNormalized(ParamValue plainValue) const override;

    KESTRAFIN_OBJ_METHODS(StringListParameter, Parameter)

protected:
    std::vector<TChar*> strings;
};

// The controller's parameter list plus an index by id.
class ParameterContainer {
public:
    ParameterContainer() = default;
    ~ParameterContainer();
    ParameterContainer(const ParameterContainer&) = delete;
    ParameterContainer& operator=(const ParameterContainer&) = delete;

    // Creates the list (room for initialSize when positive); an existing list stays.
    void init(int32 initialSize = 10);
    // Takes over the caller's reference. An id already present is re-pointed to the new
    // entry; the older one stays in the list.
    Parameter* addParameter(Parameter* p);
    Parameter* addParameter(const ParameterInfo& info);
    // Null for a null title; an id below 0 becomes the current parameter count.
    Parameter* addParameter(const TChar* title, const TChar* units = nullptr, int32 stepCount = 0,
                            ParamValue defaultValueNormalized = 0., int32 flags = ParameterInfo::kCanAutomate,
                            int32 tag = -1, UnitID unitId = kRootUnitId, const TChar* shortTitle = nullptr);

    int32 getParameterCount() const { return params ? int32(params->size()) : 0; }
    // Null outside the list.
    Parameter* getParameterByIndex(int32 index) const;
    Parameter* getParameter(ParamID id) const;
    // Releases every entry and clears the index; the list's storage stays.
    void removeAll();

    static constexpr int32 kInitialCapacity = 10;

private:
    std::vector<IPtr<Parameter>>* params = nullptr;
    std::map<ParamID, size_t> id2index;
};

}  // namespace Kestrafin::Qpn
