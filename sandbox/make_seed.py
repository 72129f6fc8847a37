#!/usr/bin/env python3
"""Writes sandbox/data/canvas_seed.json, the data the local Canvas sandbox starts with.

Deterministic: the same script always writes the same file. Times are written
relative to the moment the sandbox loads the file ("@-3600" is an hour before
that moment), so the demo always shows recent work. The layout is described in
sandbox/seed_loader.h.

    python3 sandbox/make_seed.py > sandbox/data/canvas_seed.json
"""

import json
import random
import sys

rng = random.Random(2026)

HOUR = 3600
DAY = 24 * HOUR

FIRST = """Aaliyah Abel Ada Adrian Aiko Aisha Alejandro Amara Amir Anders Ananya Anja Arjun Astrid
Ayumi Beatriz Bram Camila Carlos Chiara Chloe Daan Dalia Daniel Dmitri Elif Elena Emeka Emil
Emma Esther Fatima Felix Finn Freya Gabriel Hana Hannah Hugo Ibrahim Ines Isabel Ivan Jakob
Jana Javier Jin Johan Julia Kai Karim Katarzyna Kenji Lars Laura Leila Lena Leon Liam Lina
Lucas Luka Maja Malik Marco Maria Mateo Mei Mila Mohammed Nadia Naomi Nils Noah Nora Olga
Omar Oskar Paula Pedro Priya Rafael Rania Ravi Rosa Ruben Sanne Sara Sebastian Selin Sofia
Stefan Tariq Thea Tobias Tomas Valentina Vera Wei Yara Yusuf Zara Zoe""".split()

LAST = """Abara Ahmed Alvarez Andersen Bakker Bauer Berg Bianchi Boateng Castillo Chen Costa Dahl
de_Vries Dubois Eriksson Fischer Fontaine Garcia Gonzalez Haddad Hansen Hoffmann Horvath
Ibrahim Ito Jansen Johansson Kaya Keller Kim Kowalski Kumar Larsen Lehmann Lindqvist Lopez
Marino Meyer Moreau Mueller Nakamura Nguyen Novak Okafor Olsen Park Patel Peeters Petrov
Rossi Santos Schmidt Silva Singh Smit Sorensen Suzuki Tan Tanaka van_Dijk Visser Wagner Wang
Weber Wojcik Yilmaz Yamamoto Zhang""".split()
LAST = [name.replace("_", " ") for name in LAST]

# Canvas's defaults for the file rights: staff roles manage the course's
# files, students and observers do not.
STAFF_FILES = {"manage_files_add": True, "manage_files_edit": True, "manage_files_delete": True}
NO_FILES = {"manage_files_add": False, "manage_files_edit": False, "manage_files_delete": False}

ROLES = [
    {"id": 3, "label": "StudentEnrollment", "base_role_type": "StudentEnrollment",
     "permissions": {"read_sis": False, "view_user_logins": False, **NO_FILES}},
    {"id": 4, "label": "TeacherEnrollment", "base_role_type": "TeacherEnrollment",
     "permissions": {"read_sis": True, "view_user_logins": True, **STAFF_FILES}},
    {"id": 5, "label": "TaEnrollment", "base_role_type": "TaEnrollment",
     "permissions": {"read_sis": False, "view_user_logins": True, **STAFF_FILES}},
    {"id": 6, "label": "DesignerEnrollment", "base_role_type": "DesignerEnrollment",
     "permissions": {"read_sis": False, "view_user_logins": True, **STAFF_FILES}},
    {"id": 7, "label": "ObserverEnrollment", "base_role_type": "ObserverEnrollment",
     "permissions": {"read_sis": False, "view_user_logins": False, **NO_FILES}},
    {"id": 19, "label": "Head TA", "base_role_type": "TaEnrollment",
     "permissions": {"read_sis": True, "view_user_logins": False, **STAFF_FILES}},
    {"id": 21, "label": "Co-Instructor", "base_role_type": "TeacherEnrollment",
     "permissions": {"read_sis": True, "view_user_logins": True, **STAFF_FILES}},
    # A TA role that may upload files but not change or remove them (nobody
    # holds it in the seed; tests give it to a TA).
    {"id": 23, "label": "Upload-only TA", "base_role_type": "TaEnrollment",
     "permissions": {"read_sis": False, "view_user_logins": True, "manage_files_add": True,
                     "manage_files_edit": False, "manage_files_delete": False}},
    {"id": 24, "label": "Auditor", "base_role_type": "StudentEnrollment",
     "permissions": {"read_sis": False, "view_user_logins": False, **NO_FILES}},
]

users = []
used_names = set()
next_user_id = [50412]


def ago(seconds):
    return "@-%d" % seconds


def ahead(seconds):
    return "@%d" % seconds


def new_user(kind, sis=True, login=True):
    while True:
        first, last = rng.choice(FIRST), rng.choice(LAST)
        if (first, last) not in used_names:
            used_names.add((first, last))
            break
    uid = next_user_id[0]
    next_user_id[0] += rng.randint(1, 6)
    login_id = (first[0] + last.replace(" ", "")).lower()
    user = {
        "id": uid,
        "name": "%s %s" % (first, last),
        "sortable_name": "%s, %s" % (last, first),
        "short_name": first,
        "first_name": first,
        "last_name": last,
        "created_at": ago(rng.randint(200, 900) * DAY),
    }
    # Users without a login in this account (guests from another institution)
    # carry no "login_id" at all; users without an SIS record carry null.
    if login:
        user["login_id"] = login_id + ("" if kind == "student" else "@staff")
    if sis:
        user["sis_user_id"] = ("S%07d" if kind == "student" else "E%05d") % (uid % 10**7)
    else:
        user["sis_user_id"] = None
    users.append(user)
    return user


next_enrollment_id = [812340]


def enrollment(user, role, section, state="active", activity=None):
    eid = next_enrollment_id[0]
    next_enrollment_id[0] += rng.randint(1, 4)
    e = {
        "id": eid,
        "user_id": user["id"],
        "role": role,
        "enrollment_state": state,
        "course_section_id": section,
        "created_at": ago(rng.randint(60, 120) * DAY),
    }
    if activity is not None:
        e["last_activity_at"] = ago(activity)
        e["total_activity_time"] = rng.randint(2000, 90000)
    return e


next_submission_id = [9104400]

# Canvas gives every submission a short random id of 5 base58 characters,
# unique within its assignment. Drawn from a generator of their own, so that
# the rest of the data stays as it was.
anon_rng = random.Random(58)
BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
anonymous_ids = {}


def anonymous_id(assignment_id):
    taken = anonymous_ids.setdefault(assignment_id, set())
    while True:
        aid = "".join(anon_rng.choice(BASE58) for _ in range(5))
        if aid not in taken:
            taken.add(aid)
            return aid


def submission(assignment, student, state, submitted_ago, due_ago, attempt=1, grader=None):
    sid = next_submission_id[0]
    next_submission_id[0] += rng.randint(1, 3)
    s = {
        "id": sid,
        "assignment_id": assignment["id"],
        "user_id": student["id"],
        "workflow_state": state,
        "submitted_at": ago(submitted_ago),
        "submission_type": assignment["submission_types"][0],
        "attempt": attempt,
        "anonymous_id": anonymous_id(assignment["id"]),
    }
    kind = s["submission_type"]
    if kind == "online_text_entry":
        s["body"] = "<p>%s</p>" % rng.choice([
            "My reflection on this week's reading is attached below.",
            "See the answers to questions 1-4 in the text.",
            "I compared both designs and prefer the second one, reasons follow.",
        ])
    elif kind == "online_url":
        s["url"] = "https://git.example.edu/%s/%s" % (student["login_id"] if "login_id" in student
                                                      else "u%d" % student["id"],
                                                      assignment["slug"])
    if state == "graded":
        points = assignment["points_possible"]
        score = round(points * rng.uniform(0.55, 1.0) * 2) / 2
        s["score"] = score
        s["grade"] = ("complete" if assignment["grading_type"] == "pass_fail"
                      else "%g" % score)
        s["entered_score"] = score
        s["entered_grade"] = s["grade"]
        s["graded_at"] = ago(max(submitted_ago - rng.randint(HOUR, 3 * DAY), 600))
        s["grader_id"] = grader["id"]
        s["posted_at"] = s["graded_at"]
    return s


# ---------------------------------------------------------------------------
# People
teacher = new_user("staff")                 # the default user, token printed by the sandbox
teacher2 = new_user("staff")
tas = [new_user("staff") for _ in range(3)] + [new_user("staff", sis=False)]
students = [new_user("student",
                     sis=(i % 17 != 5),
                     login=(i % 29 != 11)) for i in range(123)]
big_students = students[:120]
late_joiners = students[120:]               # invited, inactive, completed
small_students = [new_user("student", sis=(i != 2)) for i in range(6)]
small_ta = new_user("staff")
other_teacher = new_user("staff")
other_students = [new_user("student") for _ in range(8)]


# ---------------------------------------------------------------------------
# Software Engineering 2026: the big course
def big_course():
    cid = 31207
    # Canvas makes every course a default section named as the course; the
    # labs come on top. Lab C has no TA.
    lecture, lab_a, lab_b, lab_c = 40110, 40111, 40112, 40113
    enrollments = [
        enrollment(teacher, "TeacherEnrollment", lecture, activity=2 * HOUR),
        enrollment(teacher2, "TeacherEnrollment", lecture, activity=DAY),
    ]
    for i, ta in enumerate(tas):
        enrollments.append(enrollment(ta, "TaEnrollment", lab_a if i % 2 == 0 else lab_b,
                                      activity=rng.randint(1, 40) * HOUR))
    # The head TA holds a custom role as well as the plain TA one.
    enrollments.append(enrollment(tas[0], "Head TA", lecture, activity=3 * HOUR))
    labs = (lab_a, lab_b, lab_c)
    for i, s in enumerate(big_students):
        enrollments.append(enrollment(s, "StudentEnrollment", labs[i % 3],
                                      activity=rng.randint(1, 200) * HOUR))
    enrollments.append(enrollment(late_joiners[0], "StudentEnrollment", lab_a, state="invited"))
    enrollments.append(enrollment(late_joiners[1], "StudentEnrollment", lab_b, state="inactive"))
    enrollments.append(enrollment(late_joiners[2], "StudentEnrollment", lab_a, state="completed"))

    teams_cat, labs_cat = 6101, 6102
    categories = [
        {"id": teams_cat, "name": "Project Teams", "self_signup": None, "role": None},
        {"id": labs_cat, "name": "Lab Groups", "self_signup": "enabled", "role": None},
    ]
    groups = []
    membership_id = [1188200]

    def make_groups(category, names, members_by_group):
        gid = 70230 if category == teams_cat else 70260
        for name, members in zip(names, members_by_group):
            ms = []
            for m in members:
                ms.append({"id": membership_id[0], "user_id": m["id"]})
                membership_id[0] += rng.randint(1, 3)
            groups.append({
                "id": gid,
                "name": name,
                "group_category_id": category,
                "created_at": ago(rng.randint(40, 60) * DAY),
                "members": ms,
            })
            gid += rng.randint(1, 4)

    # 12 project teams of 9 or 10; six students have no team yet.
    shuffled = big_students[:]
    rng.shuffle(shuffled)
    teamed = shuffled[:114]
    team_members = [teamed[i::12] for i in range(12)]
    team_names = ["Team %02d %s" % (i + 1, n) for i, n in enumerate(
        ["Aurora", "Basalt", "Cobalt", "Delta", "Ember", "Fjord", "Granite", "Harbor",
         "Iris", "Juniper", "Kestrel", "Lumen"])]
    make_groups(teams_cat, team_names, team_members)
    # 8 lab groups of 15.
    shuffled = big_students[:]
    rng.shuffle(shuffled)
    lab_members = [shuffled[i::8] for i in range(8)]
    make_groups(labs_cat, ["Lab Group %s" % c for c in "ABCDEFGH"], lab_members)

    team_of = {}
    for g in groups:
        if g["group_category_id"] == teams_cat:
            for m in g["members"]:
                team_of[m["user_id"]] = g

    # Assignment groups and assignments. "due" is seconds before load time
    # (negative: still to come).
    plan = [
        ("Homework", 25.0, [
            ("Homework 1: Requirements", 10.0, 26 * DAY, ["online_upload"], "points"),
            ("Homework 2: Use Cases", 10.0, 19 * DAY, ["online_upload"], "points"),
            ("Homework 3: Domain Model", 10.0, 12 * DAY, ["online_upload"], "points"),
            ("Homework 4: Design Patterns", 12.5, 5 * DAY, ["online_text_entry"], "points"),
            ("Homework 5: Testing Strategy", 10.0, 1 * DAY, ["online_upload"], "points"),
            ("Homework 6: Refactoring", 10.0, -6 * DAY, ["online_upload"], "points"),
        ]),
        ("Labs", 15.0, [
            ("Lab 1: Version Control", 5.0, 20 * DAY, ["online_url"], "pass_fail"),
            ("Lab 2: Continuous Integration", 5.0, 10 * DAY, ["online_url"], "pass_fail"),
            ("Lab 3: Code Review", 5.0, 3 * DAY, ["online_text_entry"], "pass_fail"),
            ("Lab 4: Profiling", 5.0, -4 * DAY, ["online_url"], "pass_fail"),
        ]),
        ("Project", 40.0, [
            ("Project Proposal", 20.0, 13 * DAY, ["online_upload"], "percent"),
            ("Project Milestone 1", 40.0, 2 * DAY, ["online_upload", "online_url"], "points"),
            ("Project Final Delivery", 100.0, -20 * DAY, ["online_upload"], "letter_grade"),
        ]),
        ("Exams", 20.0, [
            ("Midterm Exam", 50.0, 8 * DAY, ["on_paper"], "points"),
            ("Final Exam", 100.0, -30 * DAY, ["on_paper"], "points"),
        ]),
    ]
    assignment_groups = []
    agid = 22410
    aid = 183301
    all_assignments = []
    for pos, (gname, weight, items) in enumerate(plan, start=1):
        assignments = []
        for apos, (name, points, due, types, grading_type) in enumerate(items, start=1):
            a = {
                "id": aid,
                "name": name,
                "points_possible": points,
                "due_at": ago(due) if due > 0 else ahead(-due),
                "grading_type": grading_type,
                "submission_types": types,
                "position": apos,
                "created_at": ago(70 * DAY),
                "description": "<p>%s. Details are on the course page.</p>" % name,
            }
            if gname == "Project":
                a["group_category_id"] = teams_cat
                # The milestone is graded once per team; the rest team by team
                # but student by student.
                a["grade_group_students_individually"] = name != "Project Milestone 1"
            if name.startswith(("Homework 3", "Homework 5")):
                # Graded anonymously, posted by hand: homework 3's grades are
                # posted by now, homework 5's are not.
                a["anonymous_grading"] = True
                a["post_manually"] = True
            if name.startswith("Homework 6"):
                a["moderated_grading"] = True
                a["grader_count"] = 2
                a["final_grader_id"] = teacher["id"]
            assignments.append(a)
            a2 = dict(a)
            a2["slug"] = name.split(":")[0].lower().replace(" ", "-")
            a2["due"] = due
            all_assignments.append(a2)
            aid += rng.randint(1, 9)
        assignment_groups.append({
            "id": agid,
            "name": gname,
            "position": pos,
            "group_weight": weight,
            "assignments": assignments,
        })
        agid += rng.randint(1, 5)

    graders = [teacher, teacher2] + tas
    submissions = []
    for a in all_assignments:
        if a["submission_types"] == ["on_paper"]:
            continue
        due = a["due"]
        if due < -5 * DAY:
            continue                          # far in the future: nothing handed in yet
        # Work handed in more than two weeks ago is mostly graded by now.
        if a.get("group_category_id"):
            for team in (g for g in groups if g["group_category_id"] == teams_cat):
                if rng.random() < 0.15:
                    continue
                when = max(due + rng.randint(-2 * DAY, 3 * DAY), 0) + rng.randint(300, 5 * HOUR)
                when = min(when, 14 * DAY - 60)
                graded = due > 10 * DAY and rng.random() < 0.8
                grader = rng.choice(graders)
                for m in team["members"]:
                    student = next(s for s in big_students if s["id"] == m["user_id"])
                    submissions.append(submission(
                        a, student, "graded" if graded else "submitted", when, due,
                        grader=grader))
            continue
        for s in big_students:
            if rng.random() < 0.12:
                continue
            when = due + rng.randint(-4 * DAY, int(0.6 * DAY))
            if when < 600:
                when = rng.randint(600, 2 * DAY)
            when = min(when, 14 * DAY - 60) if due <= 16 * DAY else when
            old = when > 14 * DAY
            graded = old or (when > 2 * DAY and rng.random() < 0.8)
            attempt = 2 if rng.random() < 0.08 else 1
            submissions.append(submission(
                a, s, "graded" if graded else "submitted", when, due, attempt=attempt,
                grader=rng.choice(graders)))
    # Work in the states Canvas's own rule for "needs grading" tells apart
    # (Submission.needs_grading_conditions). Picked without the random source,
    # so that everything above stays as it was.
    by_assignment = {}
    for s in submissions:
        by_assignment.setdefault(s["assignment_id"], []).append(s)
    hw1, hw2, hw3 = (by_assignment[a["id"]] for a in all_assignments[:3])
    graded_hw1 = [s for s in hw1 if s["workflow_state"] == "graded"]
    graded_hw2 = [s for s in hw2 if s["workflow_state"] == "graded"]
    graded_hw3 = [s for s in hw3 if s["workflow_state"] == "graded"]

    def resubmit(s, state, hours_ago):
        # Handed in again after the grade: the grade is for the earlier attempt.
        s["workflow_state"] = state
        s["attempt"] += 1
        s["submitted_at"] = ago(hours_ago * HOUR)
        s["grade_matches_current_submission"] = False

    resubmit(graded_hw1[0], "submitted", 30)
    resubmit(graded_hw2[0], "submitted", 7)
    resubmit(graded_hw3[0], "graded", 52)    # graded state kept, grade still for attempt 1
    for s in (graded_hw1[1], graded_hw3[1]):  # the grade was taken away again
        for key in ("score", "grade", "entered_score", "entered_grade"):
            s[key] = None
    for s in (graded_hw1[2], graded_hw2[1]):  # excused: no grade, nothing to grade
        for key in ("score", "grade", "entered_score", "entered_grade"):
            s[key] = None
        s["excused"] = True
    excused_submitted = next(s for s in hw3 if s["workflow_state"] == "submitted")
    excused_submitted["excused"] = True
    # Students who left or finished the course keep work Canvas no longer counts.
    hw5 = all_assignments[4]
    for i, s in enumerate(late_joiners[1:]):
        submissions.append(submission(hw5, s, "submitted", 20 * HOUR + i * HOUR, hw5["due"]))
    # Canvas keeps a row for every student and assignment: nothing handed in
    # yet, or a paper exam graded by hand.
    last_id = max(s["id"] for s in submissions)
    hw6 = all_assignments[5]
    midterm = next(a for a in all_assignments if a["name"] == "Midterm Exam")
    for i, st in enumerate(big_students[:4]):
        submissions.append({"id": last_id + 1 + i, "assignment_id": hw6["id"],
                            "anonymous_id": anonymous_id(hw6["id"]),
                            "user_id": st["id"], "workflow_state": "unsubmitted",
                            "submitted_at": None, "submission_type": None, "attempt": None})
    for i, st in enumerate(big_students[4:7]):
        score = 30.0 + 4 * i
        submissions.append({"id": last_id + 5 + i, "assignment_id": midterm["id"],
                            "anonymous_id": anonymous_id(midterm["id"]),
                            "user_id": st["id"], "workflow_state": "graded",
                            "submitted_at": None, "submission_type": None, "attempt": None,
                            "score": score, "grade": "%g" % score, "entered_score": score,
                            "entered_grade": "%g" % score, "graded_at": ago(3 * DAY + i * HOUR),
                            "grader_id": teacher["id"], "posted_at": ago(3 * DAY)})
    # A quiz whose essay question waits for a person to grade it.
    quiz = {"id": max(a["id"] for a in all_assignments) + 2, "name": "Quiz 1: Reading Check",
            "points_possible": 5.0, "due_at": ago(3 * DAY), "grading_type": "points",
            "submission_types": ["online_quiz"], "position": 5, "created_at": ago(70 * DAY),
            "description": "<p>Quiz 1: Reading Check. Details are on the course page.</p>"}
    assignment_groups[1]["assignments"].append(quiz)
    for i, st in enumerate(big_students[10:14]):
        s = {"id": last_id + 8 + i, "assignment_id": quiz["id"],
             "anonymous_id": anonymous_id(quiz["id"]), "user_id": st["id"],
             "workflow_state": "pending_review" if i < 3 else "graded",
             "submitted_at": ago(3 * DAY + (i + 1) * HOUR), "submission_type": "online_quiz",
             "attempt": 1}
        if i == 3:
            s.update({"score": 4.0, "grade": "4", "entered_score": 4.0, "entered_grade": "4",
                      "graded_at": ago(3 * DAY), "posted_at": ago(3 * DAY)})
        submissions.append(s)
    submissions.sort(key=lambda s: s["id"])
    # Nothing of homework 5 is posted yet: its students stay hidden.
    hidden = {a["id"] for a in all_assignments if a["name"].startswith("Homework 5")}
    for s in submissions:
        if s["assignment_id"] in hidden:
            s.pop("posted_at", None)

    config = {
        "assignments": {
            str(all_assignments[0]["id"]): {"assignmentId": str(all_assignments[0]["id"]),
                                            "grading": "single", "graderId": str(tas[1]["id"])},
            str(all_assignments[3]["id"]): {"assignmentId": str(all_assignments[3]["id"]),
                                            "grading": "byStudent", "graderId": None},
            str(all_assignments[4]["id"]): {"assignmentId": str(all_assignments[4]["id"]),
                                            "grading": "byStudent", "graderId": None},
            str(all_assignments[8]["id"]): {"assignmentId": str(all_assignments[8]["id"]),
                                            "grading": "autograded", "graderId": None},
            # Set to a grader per group, but the lab is individual work: it
            # has no group set in Canvas.
            str(all_assignments[7]["id"]): {"assignmentId": str(all_assignments[7]["id"]),
                                            "grading": "byGroup", "graderId": None},
            str(all_assignments[11]["id"]): {"assignmentId": str(all_assignments[11]["id"]),
                                             "grading": "byGroup", "graderId": None},
        },
        "students": {},
        "groups": {},
    }
    claimers = [teacher, tas[0], tas[1], tas[2]]
    for i, s in enumerate(big_students[:40]):
        config["students"][str(s["id"])] = {"studentId": str(s["id"]),
                                            "graderId": str(claimers[i % 4]["id"])}
    # A released claim stays in the file with a null grader.
    config["students"][str(big_students[40]["id"])] = {"studentId": str(big_students[40]["id"]),
                                                       "graderId": None}
    teams = [g for g in groups if g["group_category_id"] == teams_cat]
    for i, g in enumerate(teams[:7]):
        config["groups"][str(g["id"])] = {"groupId": str(g["id"]),
                                          "graderId": str(graders[i % len(graders)]["id"])}

    old_config = {"assignments": {}, "students": {}, "groups": {}}
    files = [
        {"id": 3310021, "display_name": "syllabus.pdf", "content_type": "application/pdf",
         "content": "%PDF-1.4\n% Software Engineering 2026 syllabus placeholder\n",
         "created_at": ago(80 * DAY), "updated_at": ago(80 * DAY)},
        {"id": 3310027, "display_name": "Velmora_Config.json", "content_type": "application/json",
         "content": json.dumps(old_config, separators=(",", ":")),
         "created_at": ago(60 * DAY), "updated_at": ago(60 * DAY)},
        {"id": 3310040, "display_name": "velmora_config.json.bak",
         "content_type": "application/json",
         "content": json.dumps(old_config, separators=(",", ":")),
         "created_at": ago(30 * DAY), "updated_at": ago(30 * DAY)},
        {"id": 3310052, "display_name": "team_velmora_export.json",
         "content_type": "application/json", "content": "[]",
         "created_at": ago(20 * DAY), "updated_at": ago(20 * DAY)},
        {"id": 3310058, "display_name": "velmora_notes.md", "content_type": "text/markdown",
         "content": "# Grading notes\n\nSplit the homework by student claims.\n",
         "created_at": ago(15 * DAY), "updated_at": ago(9 * DAY)},
        {"id": 3310066, "display_name": "velmora_config.json", "content_type": "application/json",
         "content": json.dumps(config, separators=(",", ":")),
         "created_at": ago(40 * DAY), "updated_at": ago(2 * HOUR + 17 * 60)},
    ]

    for a in assignment_groups:
        for x in a["assignments"]:
            x.pop("slug", None)
    return {
        "id": cid,
        "name": "Software Engineering 2026",
        "course_code": "SE2026",
        "sis_course_id": "2026-SE-101",
        "start_at": ago(75 * DAY),
        "end_at": ahead(45 * DAY),
        "created_at": ago(120 * DAY),
        "time_zone": "Europe/Amsterdam",
        "sections": [{"id": lecture, "name": "Software Engineering 2026",
                      "created_at": ago(120 * DAY)},
                     {"id": lab_a, "name": "Lab A", "sis_section_id": "2026-SE-101-LA",
                      "created_at": ago(100 * DAY)},
                     {"id": lab_b, "name": "Lab B", "sis_section_id": "2026-SE-101-LB",
                      "created_at": ago(100 * DAY)},
                     {"id": lab_c, "name": "Lab C", "sis_section_id": None,
                      "created_at": ago(90 * DAY)}],
        "enrollments": enrollments,
        "group_categories": categories,
        "groups": groups,
        "assignment_groups": assignment_groups,
        "submissions": submissions,
        "files_folder_id": 512201,
        "files": files,
    }


# ---------------------------------------------------------------------------
# Research Methods Seminar: the small course. It has no configuration file.
def small_course():
    cid = 31188
    section, evening = 40098, 40099
    enrollments = [enrollment(teacher, "TeacherEnrollment", section, activity=5 * HOUR),
                   enrollment(small_ta, "TaEnrollment", section, activity=DAY)]
    for s in small_students:
        enrollments.append(enrollment(s, "StudentEnrollment", section,
                                      activity=rng.randint(2, 90) * HOUR))
    # Two students also take the evening section: Canvas keeps one enrollment
    # per user and section, so each holds two. They draw nothing from `rng`,
    # so the rest of the seed stays as it was.
    for n, s in enumerate(small_students[:2]):
        enrollments.append({"id": 812900 + n, "user_id": s["id"], "role": "StudentEnrollment",
                            "enrollment_state": "active", "course_section_id": evening,
                            "created_at": ago(40 * DAY)})
    groups = [
        {"id": 70301, "name": "Reading Circle 1", "group_category_id": 6150,
         "created_at": ago(30 * DAY),
         "members": [{"id": 1190010 + i, "user_id": s["id"]} for i, s in
                     enumerate(small_students[:3])]},
        {"id": 70304, "name": "Reading Circle 2", "group_category_id": 6150,
         "created_at": ago(30 * DAY),
         "members": [{"id": 1190020 + i, "user_id": s["id"]} for i, s in
                     enumerate(small_students[3:])]},
    ]
    assignments = [
        {"id": 184020, "name": "Literature Review", "points_possible": 30.0,
         "due_at": ago(6 * DAY), "grading_type": "points",
         "submission_types": ["online_upload"], "position": 1, "created_at": ago(40 * DAY)},
        {"id": 184027, "name": "Interview Protocol", "points_possible": 20.0,
         "due_at": ago(2 * DAY), "grading_type": "points", "group_category_id": 6150,
         "grade_group_students_individually": True,
         "submission_types": ["online_upload"], "position": 2, "created_at": ago(40 * DAY)},
        {"id": 184033, "name": "Reflection", "points_possible": 5.0,
         "due_at": ahead(5 * DAY), "grading_type": "pass_fail",
         "submission_types": ["online_text_entry"], "position": 1,
         "created_at": ago(40 * DAY)},
    ]
    subs = []
    a_review = dict(assignments[0], slug="review")
    a_protocol = dict(assignments[1], slug="protocol")
    for s in small_students[:5]:
        subs.append(submission(a_review, s, "submitted", rng.randint(6 * DAY, 7 * DAY), 6 * DAY))
    subs[0]["workflow_state"] = "graded"
    subs[0].update({"score": 27.0, "grade": "27", "graded_at": ago(3 * DAY),
                    "grader_id": small_ta["id"]})
    when = 2 * DAY + 3 * HOUR
    for m in groups[0]["members"]:
        student = next(s for s in small_students if s["id"] == m["user_id"])
        subs.append(submission(a_protocol, student, "submitted", when, 2 * DAY))
    return {
        "id": cid,
        "name": "Research Methods Seminar",
        "course_code": "RMS-7",
        "start_at": ago(50 * DAY),
        "end_at": ahead(30 * DAY),
        "created_at": ago(90 * DAY),
        "time_zone": "Europe/Amsterdam",
        "sections": [{"id": section, "name": "Research Methods Seminar",
                      "created_at": ago(90 * DAY)},
                     {"id": evening, "name": "Evening Group", "created_at": ago(60 * DAY),
                      "start_at": ago(40 * DAY), "end_at": ahead(30 * DAY),
                      "restrict_enrollments_to_section_dates": True}],
        "enrollments": enrollments,
        "group_categories": [{"id": 6150, "name": "Reading Circles", "self_signup": None,
                              "role": None}],
        "groups": groups,
        "assignment_groups": [
            {"id": 22480, "name": "Assignments", "position": 1, "group_weight": 80.0,
             "assignments": assignments[:2]},
            {"id": 22483, "name": "Participation", "position": 2, "group_weight": 20.0,
             "assignments": assignments[2:]},
        ],
        "submissions": subs,
        "files_folder_id": 512260,
        "files": [
            {"id": 3310102, "display_name": "reading_list.pdf", "content_type": "application/pdf",
             "content": "%PDF-1.4\n% reading list placeholder\n",
             "created_at": ago(45 * DAY), "updated_at": ago(45 * DAY)},
        ],
    }


def plain_course(cid, name, code, my_role, section, extra_roles=()):
    """A course the default user sees but does not grade in."""
    enrollments = [enrollment(other_teacher, "TeacherEnrollment", section, activity=DAY),
                   enrollment(teacher, my_role, section, activity=3 * DAY)]
    for role in extra_roles:
        enrollments.append(enrollment(teacher, role, section, activity=3 * DAY))
    for s in other_students:
        enrollments.append(enrollment(s, "StudentEnrollment", section, activity=2 * DAY))
    return {
        "id": cid,
        "name": name,
        "course_code": code,
        "start_at": ago(60 * DAY),
        "end_at": ahead(40 * DAY),
        "created_at": ago(100 * DAY),
        "time_zone": "Europe/Amsterdam",
        "sections": [{"id": section, "name": name}],
        "enrollments": enrollments,
        "group_categories": [],
        "groups": [],
        "assignment_groups": [
            {"id": cid * 10 + 1, "name": "Assignments", "position": 1, "group_weight": 100.0,
             "assignments": []},
        ],
        "submissions": [],
        "files_folder_id": 512000 + cid % 1000,
        "files": [],
    }


courses = [
    big_course(),
    small_course(),
    # The default user only attends this one as a student.
    plain_course(30954, "Advanced Statistics", "STAT-340", "StudentEnrollment", 40020),
    # Here the default user holds a custom role only (based on the teacher role).
    plain_course(31333, "Curriculum Design Lab", "CDL-2", "Co-Instructor", 40230),
    # A student enrollment next to a TA one: the course is taught, so it stays.
    plain_course(29850, "Teaching Practicum", "EDU-210", "StudentEnrollment", 39810,
                 extra_roles=("TaEnrollment",)),
    # A custom role based on the TA role, and nothing else.
    plain_course(31402, "Thesis Workshop", "THW-1", "Head TA", 40310),
    # A custom role based on the student role only: attended, not taught.
    plain_course(30712, "Philosophy of Science", "PHIL-220", "Auditor", 39990),
]

seed = {
    "root_account_id": 104,
    "account_id": 117,
    "enrollment_term_id": 88,
    "default_user_id": teacher["id"],
    "roles": ROLES,
    "users": users,
    "courses": courses,
}

def flat(value):
    return not isinstance(value, (dict, list)) or (
        isinstance(value, list) and all(not isinstance(v, (dict, list)) for v in value))


def write(value, indent=""):
    """JSON with one line per record: an object of plain values stays on one line."""
    if isinstance(value, dict) and not all(flat(v) for v in value.values()):
        inner = indent + " "
        items = ["%s%s: %s" % (inner, json.dumps(k), write(v, inner)) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + indent + "}"
    if isinstance(value, list) and value and not flat(value):
        inner = indent + " "
        return "[\n" + ",\n".join(inner + write(v, inner) for v in value) + "\n" + indent + "]"
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


sys.stdout.write(write(seed) + "\n")
