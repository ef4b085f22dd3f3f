/* Quillbay mail store: the schema of a new, empty store.

   Statements end with the current terminator, ";" at first; "SET TERM x ;" changes it,
   as isql reads such scripts. The store tool (quillbay-store) runs this script in
   Windows-1251 on a database created with that default character set.

   Choices made here:
   - Ids are 32-bit integers from one generator per table; a row inserted without ID
     takes the next value.
   - Column widths: captions, names, e-mail addresses 255; FROMEMAIL and SUBJ 4000;
     MSGID 1000; MSGUIDL 255 (POP3 unique ids are at most 70 characters, IMAP ids are
     "uidvalidity.uid"); FILENAME 1024. The import shortens longer values.
   - Deleting a mailbox deletes its folders (root row included), their messages and the
     messages' attachment rows through cascading foreign keys, and its rules through a
     trigger (the rules' BOX_ID may have been added by an upgrade without a key).
     Deleting a message deletes its attachment rows; deleting a folder deletes its
     messages.
   - A message keeps the BOX_ID of the mailbox that received it when it is moved or
     copied into a folder of another mailbox: the duplicate check of a receive looks
     for MSGUIDL in the receiving mailbox, which must still find the message there.
   - ZOLT$FILTERS.STATUS defaults to 1, so an imported rule is active.
   - ZOLT$PR_CREATEBOX refuses an empty caption, a caption longer than the column (255
     characters) and a caption that another mailbox of the same user already has, with
     the reason in MSG and ID 0. An older store gets this procedure from the upgrade at
     the windowed start.
   - The folders ZOLT$PR_CREATEBOX creates: the root row with the mailbox caption, and
     "Входящие" (1), "Исходящие" (2), "Отправленные" (3), "Удаленные" (4).
   - ZOLT$PR_FILTERTREE2 returns the mailbox's folders first (root row first, then by
     parent, position and id), then its rules by folder, position and id.
*/

CREATE DOMAIN DM_ID AS INTEGER;
CREATE DOMAIN DM_TEXT AS BLOB SUB_TYPE TEXT SEGMENT SIZE 4096;
CREATE DOMAIN DM_BINARY AS BLOB SUB_TYPE BINARY SEGMENT SIZE 16384;
CREATE DOMAIN DM_NAME AS VARCHAR(255);

CREATE GENERATOR gen_zolt$boxes_id;
CREATE GENERATOR gen_zolt$folders_id;
CREATE GENERATOR gen_zolt$messages_id;
CREATE GENERATOR gen_zolt$attchs_id;
CREATE GENERATOR gen_zolt$filters_id;

CREATE TABLE ZOLT$BOXES (
    ID          DM_ID NOT NULL,
    CAPTION     DM_NAME,
    FIO         DM_NAME,
    EMAIL       DM_NAME,
    ORG         DM_NAME,
    SIGNATURE   DM_TEXT,
    SERVERINI   DM_TEXT,
    USER_ID     DM_ID DEFAULT 0 NOT NULL,
    STATUS      INTEGER DEFAULT 0 NOT NULL,
    CONSTRAINT PK_ZOLT$BOXES PRIMARY KEY (ID)
);
CREATE INDEX IX_ZOLT$BOXES_EMAIL ON ZOLT$BOXES (EMAIL);

CREATE TABLE ZOLT$FOLDERS (
    ID          DM_ID NOT NULL,
    PARENT_ID   DM_ID DEFAULT 0 NOT NULL,
    CAPTION     DM_NAME,
    SORTING     INTEGER DEFAULT 0,
    FOLDER_TYPE INTEGER DEFAULT 0 NOT NULL,
    BOX_ID      DM_ID NOT NULL,
    USER_ID     DM_ID NOT NULL,
    CONSTRAINT PK_ZOLT$FOLDERS PRIMARY KEY (ID),
    CONSTRAINT FK_ZOLT$FOLDERS_BOX FOREIGN KEY (BOX_ID) REFERENCES ZOLT$BOXES (ID) ON DELETE CASCADE
);
CREATE INDEX IX_ZOLT$FOLDERS_PARENT ON ZOLT$FOLDERS (PARENT_ID);
CREATE INDEX IX_ZOLT$FOLDERS_TYPE ON ZOLT$FOLDERS (BOX_ID, FOLDER_TYPE);

CREATE TABLE ZOLT$MESSAGES (
    ID          DM_ID NOT NULL,
    FOLDER_ID   DM_ID NOT NULL,
    STATUS      INTEGER DEFAULT 0 NOT NULL,
    FROMEMAIL   VARCHAR(4000),
    TOEMAIL     DM_TEXT,
    SUBJ        VARCHAR(4000),
    CREATEDT    TIMESTAMP,
    RECVDT      TIMESTAMP,
    INSERTDT    TIMESTAMP,
    MSGSIZE     INTEGER,
    MSGBODY     DM_TEXT,
    LINES       DM_TEXT,
    MSGID       VARCHAR(1000),
    MSGUIDL     VARCHAR(255),
    BOX_ID      DM_ID,
    USER_ID     DM_ID,
    ATTCHS      DM_TEXT,
    READFLAG    INTEGER DEFAULT 0 NOT NULL,
    CONSTRAINT PK_ZOLT$MESSAGES PRIMARY KEY (ID),
    CONSTRAINT FK_ZOLT$MESSAGES_FOLDER FOREIGN KEY (FOLDER_ID) REFERENCES ZOLT$FOLDERS (ID) ON DELETE CASCADE
);
CREATE INDEX IX_ZOLT$MESSAGES_UIDL ON ZOLT$MESSAGES (BOX_ID, MSGUIDL);
CREATE INDEX IX_ZOLT$MESSAGES_READ ON ZOLT$MESSAGES (FOLDER_ID, READFLAG);
/* The message list reads a folder newest first a page at a time: walking this index
   needs no sort of the whole folder. */
CREATE DESCENDING INDEX IX_ZOLT$MESSAGES_FOLDER_DESC ON ZOLT$MESSAGES (FOLDER_ID, ID);

CREATE TABLE ZOLT$ATTCHS (
    ID          DM_ID NOT NULL,
    MESSAGE_ID  DM_ID NOT NULL,
    FILENAME    VARCHAR(1024),
    DATA        DM_BINARY,
    CONSTRAINT PK_ZOLT$ATTCHS PRIMARY KEY (ID),
    CONSTRAINT FK_ZOLT$ATTCHS_MESSAGE FOREIGN KEY (MESSAGE_ID) REFERENCES ZOLT$MESSAGES (ID) ON DELETE CASCADE
);

CREATE TABLE ZOLT$FILTERS (
    ID              DM_ID NOT NULL,
    FOLDER_ID       DM_ID,
    CAPTION         DM_NAME,
    STATUS          INTEGER DEFAULT 1,
    SORTING         INTEGER DEFAULT 0,
    BOX_ID          DM_ID,
    FILTERTEXT      DM_TEXT,
    FILTER_ACTIONS  DM_TEXT,
    CONSTRAINT PK_ZOLT$FILTERS PRIMARY KEY (ID)
);
CREATE INDEX IX_ZOLT$FILTERS_BOX ON ZOLT$FILTERS (BOX_ID, STATUS);

SET TERM ^ ;

CREATE TRIGGER ZOLT$BOXES_BI FOR ZOLT$BOXES ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gen_zolt$boxes_id, 1);
    IF (NEW.USER_ID IS NULL) THEN NEW.USER_ID = 0;
    IF (NEW.STATUS IS NULL) THEN NEW.STATUS = 0;
END^

/* The rules of a mailbox go with it. */
CREATE TRIGGER ZOLT$BOXES_BD FOR ZOLT$BOXES ACTIVE BEFORE DELETE POSITION 0 AS
BEGIN
    DELETE FROM ZOLT$FILTERS WHERE BOX_ID = OLD.ID;
END^

/* A folder inserted with only id, parent_id, caption and sorting takes its parent's
   mailbox and user, and is a user folder. */
CREATE TRIGGER ZOLT$FOLDERS_BI FOR ZOLT$FOLDERS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gen_zolt$folders_id, 1);
    IF (NEW.PARENT_ID IS NULL) THEN NEW.PARENT_ID = 0;
    IF (NEW.BOX_ID IS NULL OR NEW.USER_ID IS NULL) THEN
    BEGIN
        IF (NEW.BOX_ID IS NULL) THEN
            NEW.BOX_ID = (SELECT BOX_ID FROM ZOLT$FOLDERS WHERE ID = NEW.PARENT_ID);
        IF (NEW.USER_ID IS NULL) THEN
            NEW.USER_ID = (SELECT USER_ID FROM ZOLT$FOLDERS WHERE ID = NEW.PARENT_ID);
    END
    IF (NEW.FOLDER_TYPE IS NULL) THEN NEW.FOLDER_TYPE = 0;
    IF (NEW.SORTING IS NULL) THEN NEW.SORTING = 0;
END^

/* A message inserted without mailbox and user takes its folder's; the store stamps
   the reception and insertion times; the read flag is never NULL. */
CREATE TRIGGER ZOLT$MESSAGES_BI FOR ZOLT$MESSAGES ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gen_zolt$messages_id, 1);
    IF (NEW.BOX_ID IS NULL) THEN
        NEW.BOX_ID = (SELECT BOX_ID FROM ZOLT$FOLDERS WHERE ID = NEW.FOLDER_ID);
    IF (NEW.USER_ID IS NULL) THEN
        NEW.USER_ID = (SELECT USER_ID FROM ZOLT$FOLDERS WHERE ID = NEW.FOLDER_ID);
    IF (NEW.RECVDT IS NULL) THEN NEW.RECVDT = CURRENT_TIMESTAMP;
    IF (NEW.INSERTDT IS NULL) THEN NEW.INSERTDT = CURRENT_TIMESTAMP;
    IF (NEW.READFLAG IS NULL) THEN NEW.READFLAG = 0;
    IF (NEW.STATUS IS NULL) THEN NEW.STATUS = 0;
END^

CREATE TRIGGER ZOLT$MESSAGES_BU FOR ZOLT$MESSAGES ACTIVE BEFORE UPDATE POSITION 0 AS
BEGIN
    IF (NEW.READFLAG IS NULL) THEN NEW.READFLAG = 0;
END^

CREATE TRIGGER ZOLT$ATTCHS_BI FOR ZOLT$ATTCHS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gen_zolt$attchs_id, 1);
END^

/* Imported rules come without ID and STATUS. */
CREATE TRIGGER ZOLT$FILTERS_BI FOR ZOLT$FILTERS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gen_zolt$filters_id, 1);
    IF (NEW.STATUS IS NULL) THEN NEW.STATUS = 1;
    IF (NEW.SORTING IS NULL) THEN NEW.SORTING = 0;
END^

/* The caption arrives as a text blob, so that a caption of any length reaches the
   length test below instead of failing as a parameter. */
CREATE PROCEDURE ZOLT$PR_CREATEBOX (CAPTION DM_TEXT, USER_ID INTEGER)
RETURNS (ID INTEGER, MSG VARCHAR(1000))
AS
DECLARE VARIABLE ROOT_ID INTEGER;
DECLARE VARIABLE NAME DM_NAME;
BEGIN
    ID = 0;
    MSG = NULL;
    IF (CHAR_LENGTH(COALESCE(:CAPTION, '')) > 255) THEN
    BEGIN
        MSG = 'Название почтового ящика длиннее 255 символов';
        SUSPEND;
        EXIT;
    END
    NAME = :CAPTION;
    IF (TRIM(COALESCE(:NAME, '')) = '') THEN
    BEGIN
        MSG = 'Не указано название почтового ящика';
        SUSPEND;
        EXIT;
    END
    IF (EXISTS(SELECT 1 FROM ZOLT$BOXES B
               WHERE B.USER_ID = COALESCE(:USER_ID, 0) AND UPPER(TRIM(B.CAPTION)) = UPPER(TRIM(:NAME)))) THEN
    BEGIN
        MSG = 'Почтовый ящик с названием "' || TRIM(:NAME) || '" уже существует';
        SUSPEND;
        EXIT;
    END
    ID = GEN_ID(gen_zolt$boxes_id, 1);
    INSERT INTO ZOLT$BOXES (ID, CAPTION, USER_ID, STATUS) VALUES (:ID, :NAME, COALESCE(:USER_ID, 0), 0);
    ROOT_ID = GEN_ID(gen_zolt$folders_id, 1);
    INSERT INTO ZOLT$FOLDERS (ID, PARENT_ID, CAPTION, SORTING, FOLDER_TYPE, BOX_ID, USER_ID)
        VALUES (:ROOT_ID, 0, :NAME, 0, -1, :ID, COALESCE(:USER_ID, 0));
    INSERT INTO ZOLT$FOLDERS (ID, PARENT_ID, CAPTION, SORTING, FOLDER_TYPE, BOX_ID, USER_ID)
        VALUES (GEN_ID(gen_zolt$folders_id, 1), :ROOT_ID, 'Входящие', 0, 1, :ID, COALESCE(:USER_ID, 0));
    INSERT INTO ZOLT$FOLDERS (ID, PARENT_ID, CAPTION, SORTING, FOLDER_TYPE, BOX_ID, USER_ID)
        VALUES (GEN_ID(gen_zolt$folders_id, 1), :ROOT_ID, 'Исходящие', 1, 2, :ID, COALESCE(:USER_ID, 0));
    INSERT INTO ZOLT$FOLDERS (ID, PARENT_ID, CAPTION, SORTING, FOLDER_TYPE, BOX_ID, USER_ID)
        VALUES (GEN_ID(gen_zolt$folders_id, 1), :ROOT_ID, 'Отправленные', 2, 3, :ID, COALESCE(:USER_ID, 0));
    INSERT INTO ZOLT$FOLDERS (ID, PARENT_ID, CAPTION, SORTING, FOLDER_TYPE, BOX_ID, USER_ID)
        VALUES (GEN_ID(gen_zolt$folders_id, 1), :ROOT_ID, 'Удаленные', 3, 4, :ID, COALESCE(:USER_ID, 0));
    SUSPEND;
END^

CREATE PROCEDURE ZOLT$PR_FILTERTREE2 (BOX_ID INTEGER)
RETURNS (ID INTEGER, CAPTION VARCHAR(255), PARENT_ID INTEGER, STATUS INTEGER)
AS
BEGIN
    FOR SELECT -F.ID, F.CAPTION, 0, 0 FROM ZOLT$FOLDERS F
        WHERE F.BOX_ID = :BOX_ID
        ORDER BY IIF(F.FOLDER_TYPE = -1, 0, 1), F.PARENT_ID, F.SORTING, F.ID
        INTO :ID, :CAPTION, :PARENT_ID, :STATUS
    DO SUSPEND;
    FOR SELECT R.ID, R.CAPTION, -R.FOLDER_ID, R.STATUS FROM ZOLT$FILTERS R
        WHERE R.BOX_ID = :BOX_ID
        ORDER BY R.FOLDER_ID, R.SORTING, R.ID
        INTO :ID, :CAPTION, :PARENT_ID, :STATUS
    DO SUSPEND;
END^

CREATE PROCEDURE ZOLT$PR_COPYMSG (ID INTEGER, FID INTEGER)
AS
DECLARE VARIABLE NEW_ID INTEGER;
BEGIN
    IF (NOT EXISTS(SELECT 1 FROM ZOLT$MESSAGES WHERE ID = :ID)) THEN EXIT;
    NEW_ID = GEN_ID(gen_zolt$messages_id, 1);
    INSERT INTO ZOLT$MESSAGES (ID, FOLDER_ID, STATUS, FROMEMAIL, TOEMAIL, SUBJ, CREATEDT, RECVDT, INSERTDT,
                               MSGSIZE, MSGBODY, LINES, MSGID, MSGUIDL, BOX_ID, USER_ID, ATTCHS, READFLAG)
        SELECT :NEW_ID, :FID, M.STATUS, M.FROMEMAIL, M.TOEMAIL, M.SUBJ, M.CREATEDT, M.RECVDT, CURRENT_TIMESTAMP,
               M.MSGSIZE, M.MSGBODY, M.LINES, M.MSGID, M.MSGUIDL, M.BOX_ID, M.USER_ID, M.ATTCHS, M.READFLAG
        FROM ZOLT$MESSAGES M WHERE M.ID = :ID;
    INSERT INTO ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA)
        SELECT :NEW_ID, A.FILENAME, A.DATA FROM ZOLT$ATTCHS A WHERE A.MESSAGE_ID = :ID ORDER BY A.ID;
END^

SET TERM ; ^

CREATE VIEW VW_ZOLT$MESSAGES (ID, USER_ID, FOLDER_ID, STATUS, FROMEMAIL, TOEMAIL, SUBJ, RECVDT, CREATEDT,
    MSGSIZE, MSGBODY, LINES, INSERTDT, MSGID, MSGUIDL, BOX_ID, ATTCHS, READFLAG)
AS SELECT id, user_id, folder_id, status, fromemail, toemail, subj, recvdt, createdt, msgsize, msgbody, lines,
    insertdt, msgid, msguidl, box_id,
    iif(coalesce((select count(*) from zolt$attchs a where a.message_id = m.id),0)>0,1,0),
    readflag
FROM zolt$messages m;
