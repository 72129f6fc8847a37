#pragma once

#include "views/grading/claim_tree_model.h"

namespace velmora {

// The students panel: one node per student enrollment of the course ("name
// (login)" with the claim label), with a "groups: " line when the student is
// in a group and a "graded by: " line while a grader holds the claim.
// Kinds: "student", "groups", "grader".
//
// In a course of several sections a student's node has the names of the
// student's sections as its detail ("Lab A, Evening Group"), the search finds
// them, and the listing can be narrowed to one section beside the filter and
// the search. A course of one section names it nowhere: it is the course.
class StudentsTreeModel : public ClaimTreeModel {
    Q_OBJECT
    QML_ELEMENT
    // The id of the section the listing is narrowed to; empty for all. Goes
    // back to all when the course no longer has that section among several.
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    // What the section box offers: "All sections" (id "") first, then the
    // course's sections in Canvas's order, [{id, name}]; empty while the
    // course has fewer than two sections.
    Q_PROPERTY(QVariantList sectionChoices READ sectionChoices NOTIFY sectionChoicesChanged)
public:
    explicit StudentsTreeModel(QObject* parent = nullptr);
    ~StudentsTreeModel() override;

    QString section() const { return m_section; }
    void setSection(const QString& sectionId);
    QVariantList sectionChoices() const { return m_sectionChoices; }

Q_SIGNALS:
    void sectionChanged();
    void sectionChoicesChanged();

protected:
    int build(const CourseInfo* course, std::vector<Node>& nodes) const override;
    QString headingFor(int count) const override;
    void built(const CourseInfo* course) override;
    bool narrowedIn(const Node& top) const override;
    QString narrowedEmptyText() const override;

private:
    QString m_section;
    QVariantList m_sectionChoices;
};

} // namespace velmora
